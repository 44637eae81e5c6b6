"""A memory control group of its own for a program under test: a limit on its memory.

Made as a child of the group this process is in (cgroup v2 when the memory controller
is there, else v1's memory controller), so that what it holds is still counted where
this process's memory is; removed again by its exact path once what ran in it ended.
"""

import os
import time

from errors import LanError

V2_ROOT = "/sys/fs/cgroup"
V1_ROOT = "/sys/fs/cgroup/memory"


def _own_group(v2):
    with open("/proc/self/cgroup") as f:
        for line in f:
            number, controllers, path = line.rstrip("\n").split(":", 2)
            if v2 and number == "0" and not controllers:
                return path
            if not v2 and "memory" in controllers.split(","):
                return path
    return None


def _write(path, text):
    with open(path, "w") as f:
        f.write(text)


class MemoryCgroup:
    """with MemoryCgroup(limit_bytes, tmp) as group: start group.program(path) instead of path."""

    def __init__(self, limit_bytes, tmp_dir):
        self.limit = int(limit_bytes)
        name = f"subnetchat-test-{os.getpid()}-{time.monotonic_ns()}"
        v2_group = _own_group(True)
        if (v2_group is not None and os.path.exists(os.path.join(V2_ROOT, "cgroup.controllers"))
                and "memory" in open(os.path.join(V2_ROOT, "cgroup.controllers")).read().split()):
            parent = os.path.join(V2_ROOT, v2_group.lstrip("/"))
            controls = os.path.join(parent, "cgroup.subtree_control")
            if "memory" not in open(controls).read().split():
                try:
                    _write(controls, "+memory")
                except OSError as e:
                    raise LanError(f"cannot enable the memory controller below {parent}: {e}")
            self.path, self.limit_file, self.usage_file = os.path.join(parent, name), "memory.max", "memory.peak"
            self._mount = f"mount -t cgroup2 cgroup2 {V2_ROOT}"
        else:
            v1_group = _own_group(False)
            if v1_group is None or not os.path.isdir(V1_ROOT):
                raise LanError("no memory controller, in cgroup v2 or v1")
            parent = os.path.join(V1_ROOT, v1_group.lstrip("/"))
            self.path, self.limit_file, self.usage_file = (os.path.join(parent, name), "memory.limit_in_bytes",
                                                           "memory.max_usage_in_bytes")
            self._mount = (f"mount -t tmpfs cgroups {V2_ROOT} && mkdir {V1_ROOT} && "
                           f"mount -t cgroup -o memory cgroup {V1_ROOT}")
        try:
            os.mkdir(self.path)
            _write(os.path.join(self.path, self.limit_file), str(self.limit))
        except OSError as e:
            self.close()
            raise LanError(f"cannot make the memory group {self.path}: {e}")
        self._tmp, self._name = tmp_dir, name

    def program(self, path):
        """A program that waits until admit(its pid) has put it in this group, then runs
        `path` with its arguments and its pid. A host's /sys (ip netns exec mounts one of
        its own) shows no control groups: the group is joined from outside, and the
        memory controller mounted there, in the host's own mount namespace, so that the
        program sees its limit as on a desktop."""
        wrapper = os.path.join(self._tmp, f"{self._name}-{os.path.basename(path)}")
        self._admitted = wrapper + ".admitted"
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\n"
                    "i=0\n"
                    f'while [ ! -e "{self._admitted}" ]; do\n'
                    "    i=$((i + 1)); [ $i -gt 3000 ] && exit 99\n"
                    "    sleep 0.01\n"
                    "done\n"
                    f"{self._mount} || exit 98\n"
                    f'exec "{os.path.abspath(path)}" "$@"\n')
        os.chmod(wrapper, 0o755)
        return wrapper

    def admit(self, pid):
        """Puts the process started from program() in this group, and lets it run."""
        _write(os.path.join(self.path, "cgroup.procs"), str(pid))
        open(self._admitted, "w").close()

    def peak(self):
        """The most memory the group has held, in bytes (None where the kernel keeps no peak)."""
        try:
            with open(os.path.join(self.path, self.usage_file)) as f:
                return int(f.read().split()[0])
        except (OSError, ValueError):
            return None

    def oom_kills(self):
        """How many times the kernel's OOM killer ended a process of the group."""
        for events in ("memory.events", "memory.oom_control"):
            try:
                with open(os.path.join(self.path, events)) as f:
                    for line in f:
                        key, _, value = line.partition(" ")
                        if key == "oom_kill":
                            return int(value)
            except OSError:
                continue
        return 0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        """Removes the group (bounded wait for its processes, ended by the caller, to go)."""
        deadline = time.monotonic() + 10
        while os.path.isdir(self.path):
            try:
                os.rmdir(self.path)
            except OSError:
                if time.monotonic() > deadline:
                    raise LanError(f"memory group {self.path} still holds processes")
                time.sleep(0.05)
