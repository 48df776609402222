// The C entry points of the WebAssembly build, which the page's script
// calls: a session is made once, given the files and the arguments of
// each run, and run; the JSON text it returns stays valid until the next
// call on the same session.
#include <cstddef>
#include <string>

#include "web/session.h"

using qz05::web::Session;

extern "C" {

// A new session, to be ended with qz05_session_delete.
Session* qz05_session_new() { return new Session; }

void qz05_session_delete(Session* session) { delete session; }

// Forgets the files and arguments of the last run.
void qz05_session_clear(Session* session) { session->clear(); }

// A file of `size` bytes at `data` (any bytes), under `name` (UTF-8).
void qz05_session_file(Session* session, const char* name, const char* data, size_t size) {
    session->add_file(name, data ? std::string(data, size) : std::string());
}

// The next argument of the command line.
void qz05_session_argument(Session* session, const char* argument) { session->add_argument(argument); }

// Runs the assembly; the results as JSON text.
const char* qz05_session_run(Session* session) { return session->run().c_str(); }
}
