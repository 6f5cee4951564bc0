#!/usr/bin/python3
# Takes setup's run log on a host into a private copy that can be fetched
# safely.
#
# /tmp is writable by every user, so the run log's name may hold anything a
# local user planted there: a link to a root-only file, a FIFO, a hard link,
# a file of the user's own or one left by an earlier run. The log is taken
# only when it is what this run's setup wrote: opened without following a
# link and without blocking, a regular file with a single link, owned by
# root and written since the run began. What is read comes from that one
# descriptor, so nothing can be swapped in between the checks and the copy.
# The copy goes into a new directory /tmp/velko-log.XXXXXX of mode 0700
# (mode 0600 itself), which the caller fetches and then removes.

import datetime
import os
import stat
import tempfile

from ansible.module_utils.basic import AnsibleModule

DOCUMENTATION = r"""
module: velko_run_log
short_description: Copies setup's run log into a private directory, refusing a planted one
description:
  - Opens the run log without following links and copies it into a new
    directory of mode 0700 when it is a regular file with a single link,
    owned by root and modified since the given start of the run.
options:
  path:
    description: The run log.
    type: str
    default: /tmp/setup.log
  since:
    description: When the run began, as the command module reports it
      (C(YYYY-MM-DD HH:MM:SS.ffffff), the host's local time).
    type: str
    required: true
  tail:
    description: How many of the log's last lines to return.
    type: int
    default: 25
"""

RETURN = r"""
taken:
  description: Whether the log was copied.
  type: bool
private_copy:
  description: The private copy (empty when not taken).
  type: str
private_dir:
  description: The private directory that holds the copy (empty when not taken).
  type: str
reason:
  description: Why the log was not taken (empty when taken).
  type: str
tail:
  description: The log's last lines (empty when not taken).
  type: list
  elements: str
"""

# Larger logs are cut at this size; setup's logs are far smaller.
MAX_LOG_BYTES = 64 * 1024 * 1024


def open_log(path, since):
    """Returns (descriptor, "") for a log fit to take, else (None, reason)."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
    except FileNotFoundError:
        return None, "%s is missing" % path
    except OSError as err:
        # ELOOP is a symbolic link at the log's name.
        return None, "%s cannot be opened safely: %s" % (path, os.strerror(err.errno))
    st = os.fstat(fd)
    reason = ""
    if not stat.S_ISREG(st.st_mode):
        reason = "%s is not a regular file" % path
    elif st.st_nlink != 1:
        reason = "%s has more than one link" % path
    elif st.st_uid != 0:
        reason = "%s is not owned by root" % path
    elif st.st_mtime < since:
        reason = "%s was not written by this run of setup" % path
    if reason:
        os.close(fd)
        return None, reason
    return fd, ""


def copy_out(fd):
    """Copies the open log into a new private directory; returns (dir, copy)."""
    # Not in the module's own temporary directory, which goes when the
    # module ends: the copy must stay until it is fetched.
    private = tempfile.mkdtemp(prefix="velko-log.", dir="/tmp")
    copy = os.path.join(private, "setup.log")
    out = os.open(copy, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
    left = MAX_LOG_BYTES
    with os.fdopen(fd, "rb") as src, os.fdopen(out, "wb") as dst:
        while left > 0:
            block = src.read(min(left, 1 << 16))
            if not block:
                break
            dst.write(block)
            left -= len(block)
    return private, copy


def last_lines(copy, count):
    if count <= 0:
        return []
    with open(copy, "rb") as f:
        lines = f.read().decode("utf-8", "replace").splitlines()
    return lines[-count:]


def main():
    module = AnsibleModule(
        argument_spec={
            "path": {"type": "str", "default": "/tmp/setup.log"},
            "since": {"type": "str", "required": True},
            "tail": {"type": "int", "default": 25},
        },
        supports_check_mode=True,
    )
    path = module.params["path"]
    try:
        started = datetime.datetime.strptime(module.params["since"], "%Y-%m-%d %H:%M:%S.%f")
    except ValueError:
        module.fail_json(msg="since is not a time of the form YYYY-MM-DD HH:MM:SS.ffffff")
    # File times have whole seconds on some file systems: the second the run
    # began counts as this run's.
    since = int(started.timestamp())
    result = {"changed": False, "taken": False, "private_copy": "", "private_dir": "", "reason": "", "tail": []}
    if module.check_mode:
        result["reason"] = "check mode"
        module.exit_json(**result)
    fd, reason = open_log(path, since)
    if fd is None:
        result["reason"] = reason
        module.exit_json(**result)
    try:
        private, copy = copy_out(fd)
        result["tail"] = last_lines(copy, module.params["tail"])
    except OSError as err:
        module.fail_json(msg="cannot copy %s: %s" % (path, os.strerror(err.errno)))
    result.update(taken=True, private_copy=copy, private_dir=private)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
