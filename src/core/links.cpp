// Symbolic links, one at a time.
#include "core/links.h"

#include <unistd.h>

// Reads one link and joins a relative target to the link's directory: /a/b leading to c gives
// /a/c; a failed readlink gives empty.
std::string link_target(const std::string& path)
{
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return "";
    target[n] = '\0';
    if (target[0] == '/')
        return target;
    const std::string::size_type slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
}
