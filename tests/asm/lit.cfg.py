# End-to-end tests: each .a05 (or .test) file carries its own RUN and CHECK
# lines. Run lit on the build folder (build/tests/asm), where CMake leaves
# lit.site.cfg.py with the paths of the build.
#
# Substitutions:
#   %qz05  the assembler under test (absolute path)
#   %exit  runs the command that follows and then prints "exit: N" on a line
#          of its own, so that FileCheck can match exact exit codes; its own
#          exit code is 0. A redirection after the command applies to the
#          whole %exit line, "exit: N" included.
# Files that a test includes but that are not tests go in an Inputs folder.
import os

import lit.formats

if not hasattr(config, "qz05_binary"):
    lit_config.fatal("run lit on the build folder (build/tests/asm), not on the sources")

config.name = "qz05"
config.test_format = lit.formats.ShTest(execute_external=True)
config.suffixes = [".a05", ".test"]
config.excludes = ["Inputs", "lit.cfg.py", "lit.site.cfg.py", "exit_code.sh"]
config.test_source_root = config.qz05_source_dir
config.test_exec_root = config.qz05_exec_dir

# Hermetic runs: the machine's PATH (with the LLVM tools first, for FileCheck
# and not), a fixed locale, and no INCLUDE unless a test sets it with env.
path = os.pathsep.join([config.llvm_tools_dir, os.environ.get("PATH", "")])
config.environment["PATH"] = path
config.environment["LC_ALL"] = "C"
config.environment.pop("INCLUDE", None)

exit_wrapper = os.path.join(config.qz05_source_dir, "exit_code.sh")
config.substitutions.append(("%qz05", config.qz05_binary))
config.substitutions.append(("%exit", "bash " + exit_wrapper))

# "tmpfs": a small file system can be mounted in a mount namespace of the
# test's own (for outputs on a full disk); without it such tests are
# reported as unsupported.
def _can_mount_tmpfs():
    import subprocess
    import tempfile
    folder = tempfile.mkdtemp()
    try:
        probe = subprocess.run(["unshare", "-rm", "sh", "-c",
                                "mount -t tmpfs -o size=16k none '%s'" % folder],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return probe.returncode == 0
    except OSError:
        return False
    finally:
        os.rmdir(folder)


if _can_mount_tmpfs():
    config.available_features.add("tmpfs")

# "vim": Vim is installed, to read the documented errorformat back.
import shutil

if shutil.which("vim"):
    config.available_features.add("vim")

# "lsp": the program was built with its language server (qz05 --lsp);
# "nvim": Neovim is installed, a real client of it.
if getattr(config, "qz05_lsp", False):
    config.available_features.add("lsp")
if shutil.which("nvim"):
    config.available_features.add("nvim")

# "shm": /dev/shm is a folder this user can write to (a tmpfs).
if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
    config.available_features.add("shm")

# "strace": strace runs here (it needs ptrace), to make reads fail on cue.
def _strace_works():
    import subprocess
    if not shutil.which("strace"):
        return False
    probe = subprocess.run(["strace", "-o", "/dev/null", "true"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return probe.returncode == 0


if _strace_works():
    config.available_features.add("strace")
    # %inject: strace, to make reads fail, with the sanitizers' leak check off for the traced
    # run (LeakSanitizer cannot work under ptrace); the other settings
    # stay as the run was given them.
    import shlex
    asan = os.environ.get("ASAN_OPTIONS", "")
    config.substitutions.append(
        ("%inject", "env ASAN_OPTIONS=%s strace" % shlex.quote((asan + ":" if asan else "") + "detect_leaks=0")))
