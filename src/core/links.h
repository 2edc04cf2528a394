// Symbolic links followed as the kernel follows them, one at a time, for
// the checks that must see each name on the way.
#pragma once

#include <string>

// The name a symbolic link leads to (beside the link when the link is
// relative); empty when path is no link.
std::string link_target(const std::string& path);

// Follows path's symbolic links one at a time, at most 40 as the kernel
// does, until stop(name) holds for a name on the way or a name is no link:
// that name, or empty after too many links.
template <typename Stop>
std::string follow_links(std::string path, Stop stop)
{
    for (int step = 0; step < 40; ++step) {
        if (stop(path))
            return path;
        std::string next = link_target(path);
        if (next.empty())
            return path;
        path.swap(next);
    }
    return "";
}
