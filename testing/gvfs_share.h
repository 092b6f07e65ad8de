#pragma once
// A Windows share as GNOME's Files reaches it, on this machine: Samba's smbd
// serving a folder on the loopback (a guest share), a D-Bus session of its
// own with gvfs's daemon in it, gvfsd-fuse showing gvfs's locations as
// folders of a FUSE mount, and the share mounted there by `gio mount`.
// Everything lives in one scratch directory and ends with the object.

#include <sys/types.h>

#include <string>

namespace test {

class GvfsShare {
public:
    // Starts it all below `directory` (a fresh, empty one).
    explicit GvfsShare(const std::string& directory);
    ~GvfsShare();
    GvfsShare(const GvfsShare&) = delete;
    GvfsShare& operator=(const GvfsShare&) = delete;

    // Why the share could not be set up; empty when it is.
    const std::string& problem() const { return problem_; }
    // The share's folder as the server stores it.
    const std::string& exported() const { return exported_; }
    // The share as programs see it: its folder in the gvfs FUSE mount.
    const std::string& path() const { return path_; }
    // The server, as gvfs names it.
    const std::string& server() const { return server_; }

    // Ends smbd at once (SIGKILL), as a NAS that goes away.
    void killServer();

private:
    bool start();
    void stopAll();

    std::string directory_;
    std::string exported_;
    std::string fuseMount_;
    std::string path_;
    std::string server_ = "127.0.0.1";
    std::string problem_;
    pid_t smbd_ = -1;
    pid_t session_ = -1;  // dbus-run-session, with gvfsd and gvfsd-fuse in its process group
};

}  // namespace test
