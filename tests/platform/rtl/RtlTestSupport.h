#pragma once
// Temporary folders, whole-file reads and writes, a file-size limit and a child process
// without root's privileges, for the run-time layer's tests.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rtltest {

// A temporary folder removed with everything in it, also when the test fails.
class ScopedTempDir {
public:
    ScopedTempDir()
    {
        char pattern[] = "/tmp/rtl-test-XXXXXX";
        FPath = ::mkdtemp(pattern);
    }
    ~ScopedTempDir() { std::system(("chmod -R u+rwx '" + FPath + "' 2>/dev/null; rm -rf '" + FPath + "'").c_str()); }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
    const std::string& Path() const { return FPath; }
    std::string Path(const std::string& name) const { return FPath + "/" + name; }

    // The names in the folder, "." and ".." left out, in no particular order.
    std::vector<std::string> Entries(const std::string& sub = "") const
    {
        std::vector<std::string> names;
        if (DIR* d = ::opendir((sub.empty() ? FPath : Path(sub)).c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        return names;
    }

private:
    std::string FPath;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// While it lives, writes beyond the limit fail with EFBIG, as they would on a full disk.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FSaved);
        struct rlimit small = FSaved;
        small.rlim_cur = bytes;
        FPrevious = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FPrevious);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    struct rlimit FSaved;
    void (*FPrevious)(int);
};

// The account that owns nothing here; root passes every permission check.
inline bool NobodyIds(uid_t& uid, gid_t& gid)
{
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return false;
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    return true;
}

// Runs the action in a child process as the user nobody when the test runs as root, as
// itself otherwise, and gives back the text the action returns. False when the child could
// not drop root's privileges.
inline bool RunAsNormalUser(const std::function<std::string()>& action, std::string& report)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (::geteuid() == 0 && !NobodyIds(uid, gid))
        return false;
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(2);
        std::string text;
        try {
            text = action();
        } catch (const std::exception& e) {
            text = std::string("unexpected exception: ") + e.what();
        }
        const ssize_t written = ::write(fds[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    ::close(fds[1]);
    report.clear();
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            report.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace rtltest
