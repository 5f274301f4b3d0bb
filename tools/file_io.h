// daxo tool - reading inputs and writing outputs so that files are never
// lost, clobbered or half-written.
//
// An output is written to a temporary file created exclusively (O_CREAT |
// O_EXCL | O_NOFOLLOW, so a planted link or file is never followed or
// reused) in the output's own directory, flushed to disk and renamed over
// the target; the directory is flushed after the rename. While a temporary
// exists its name is registered with the signal handlers installed by
// install_cleanup_handlers, which remove it before the process dies, and
// the signals are held back while it is created or renamed, so an
// interrupted run leaves either the old output or the new one, never a
// temporary. Messages name the user's path and the system's reason, never
// the temporary's name.
#ifndef DAXO_TOOLS_FILE_IO_H
#define DAXO_TOOLS_FILE_IO_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace daxo_tool {

// "-" is standard input or output; the name to show for a path.
bool is_stdio(const std::string& path);
std::string shown_path(const std::string& path);

// Reads a whole file ("-": standard input). False with a message naming the
// path and the reason in *error.
bool read_input(const std::string& path, std::vector<unsigned char>* data, std::string* error);

// The refusal of an output path before any work, or "": the output is the
// input itself, or exists and is not a regular file (a directory, a device,
// a socket, a FIFO). `input` may be "" or "-".
std::string refuse_output(const std::string& output, const std::string& input);

// Writes `data` to `path` ("-": standard output) as described above.
bool write_output(const std::string& path, const void* data, size_t size, std::string* error);

// The same inside an open directory: `name` is one path component, `shown`
// the path given in messages. Never follows a link at `name`.
bool write_file_in(int dir_fd, const std::string& name, const std::string& shown, const void* data,
                   size_t size, std::string* error);

// After a failed conversion: removes a regular file at the output path left
// by an earlier run, so it cannot pass for this run's result. Returns the
// note to print, or "" when nothing was there.
std::string remove_stale_output(const std::string& path);
// A command's failure: prints the message, clears a stale output at `path`
// (saying so) and returns exit status 1.
int fail_without_stale_output(const std::string& path, const std::string& message);
std::string remove_stale_in(int dir_fd, const std::string& name, const std::string& shown);

// Creates every missing directory of `dir`.
bool make_directories(const std::string& dir, std::string* error);

// Opens (creating where missing) the directory `relative` beneath `base_fd`
// one component at a time without following links, so nothing is written
// outside the base directory. -1 with a message on failure.
int open_directory_beneath(int base_fd, const std::string& relative, const std::string& shown_base,
                           std::string* error);

// Installs the handlers that remove a registered temporary on SIGINT,
// SIGTERM, SIGHUP, SIGQUIT and SIGPIPE and then end the process by the same
// signal; SIGXFSZ is ignored, so a write over the file size limit fails
// with its reason instead. A process that forked workers names them here so the signal
// reaches them too (empty list in the workers).
void install_cleanup_handlers();
void set_workers(const std::vector<pid_t>& workers);

}  // namespace daxo_tool

#endif
