#!/usr/bin/env python3
"""The user guide's job-array recipe for sharded runs, submitted to a one-node Slurm cluster.

A cluster is started on this machine in a temporary folder (munged with a key made here,
slurmctld and slurmd in the foreground, a slurm.conf of their own, ports nobody listens on). The
job script and sbatch line of docs/user-guide.md ("Sharded runs"), taken as written, are
submitted over a list of BMP inputs: the line as it stands (the tiles mode), and the same script in the gray mode with
more tasks than inputs, so that some shards have nothing to do. Every task must end well, having
been given the whole list and its own --shard, and each array's output folder must hold what
one plain run over the list makes, byte for byte.

Usage: slurm_job_array_test.py VELMORA_BATCH
Installs slurm-wlm and munge through scripts/install-deps when missing. The daemons run as root:
run as another user, it exits 77 (skipped), saying so. Everything it starts is stopped and the
temporary folder removed however it ends; killed outright, the daemons die with it and the next
run removes the folder.
"""

import ctypes
import filecmp
import glob
import os
import re
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SKIP = 77

# Bounds on waits that are normally over in a second or two, wide enough for a loaded machine.
START_WAIT = 60
JOBS_WAIT = 240

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36

# The states a job (an array's task) no longer leaves.
FINAL_STATES = {"COMPLETED", "FAILED", "CANCELLED", "TIMEOUT", "NODE_FAIL", "OUT_OF_MEMORY", "BOOT_FAIL",
                "DEADLINE", "PREEMPTED"}


class Failure(Exception):
    pass


def bmp8(width, height, pixel):
    """An uncompressed bottom-up 8-bit BMP with a gray palette; pixel(x, row)."""
    stride = (width + 3) // 4 * 4
    offset = 14 + 40 + 1024
    out = bytearray(b"BM" + struct.pack("<IHHI", offset + stride * height, 0, 0, offset))
    out += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, stride * height, 2835, 2835, 256, 0)
    for v in range(256):
        out += bytes((v, v, v, 0))
    for row in range(height):
        out += bytes(pixel(x, row) for x in range(width)) + bytes(stride - width)
    return bytes(out)


def bmp24(width, height, pixel):
    """An uncompressed bottom-up 24-bit BMP; pixel(x, row) gives (blue, green, red)."""
    stride = (width * 3 + 3) // 4 * 4
    offset = 14 + 40
    out = bytearray(b"BM" + struct.pack("<IHHI", offset + stride * height, 0, 0, offset))
    out += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 2835, 2835, 0, 0)
    for row in range(height):
        line = b"".join(bytes(pixel(x, row)) for x in range(width))
        out += line + bytes(stride - width * 3)
    return bytes(out)


def documented_recipe():
    """The job script (the one fenced block of the Markdown files that reads the array's task
    number) and the sbatch line (the first line of a later block of its file that starts with
    sbatch)."""
    files = [os.path.join(SOURCE, "README.md")] + sorted(glob.glob(os.path.join(SOURCE, "docs", "*.md")))
    found = []
    for path in files:
        with open(path, encoding="utf-8") as f:
            blocks = re.findall(r"^```[a-z]*\n(.*?)^```$", f.read(), re.M | re.S)
        found += [(os.path.relpath(path, SOURCE), blocks, i) for i, b in enumerate(blocks)
                  if "SLURM_ARRAY_TASK_ID" in b]
    if len(found) != 1:
        raise Failure(f"{len(found)} blocks of the Markdown files read SLURM_ARRAY_TASK_ID, where the job "
                      f"script is one: {[where for where, _, _ in found]}")
    where, blocks, at = found[0]
    lines = [line for b in blocks[at + 1:] for line in b.splitlines() if line.startswith("sbatch ")]
    if not lines:
        raise Failure(f"{where}: no sbatch line after the job script")
    print(f"the job script and sbatch line of {where}", flush=True)
    return blocks[at], shlex.split(lines[0])


def with_array(command, tasks, options):
    """The documented sbatch line with an array of `tasks` tasks and the script's own `options`."""
    arrays = [i for i, word in enumerate(command) if word.startswith("--array=")]
    scripts = [i for i, word in enumerate(command) if word.endswith(".sh")]
    if len(arrays) != 1 or len(scripts) != 1:
        raise Failure(f"the sbatch line {shlex.join(command)} has no one --array= and one script")
    return command[:arrays[0]] + [f"--array=1-{tasks}"] + command[arrays[0] + 1:scripts[0] + 1] + options


def array_size(command):
    """The number of tasks of the sbatch line's array, which --shard needs numbered 1 to N."""
    arrays = [word for word in command if word.startswith("--array=")]
    size = re.fullmatch(r"--array=1-(\d+)", arrays[0]) if len(arrays) == 1 else None
    if size is None:
        raise Failure(f"the sbatch line {shlex.join(command)} has no one --array=1-N")
    return int(size.group(1))


def check_tasks(job, records):
    problems = []
    for task, state, reason, code in records:
        if state != "COMPLETED" or code != "0:0":
            problems.append(f"job {job} task {task}: {state} ({reason}), exit code {code}")
    return problems


def recorded_calls(calls, tasks, inputs):
    """Each task's velmora-batch arguments, as the wrapper kept them: every task must have been
    given the whole list, in its order, and its own --shard. A task given another's number, or
    all of them one slice, would still make the same folder."""
    problems, first = [], None
    for task in range(1, tasks + 1):
        try:
            with open(os.path.join(calls, str(task)), "rb") as f:
                args = [a.decode() for a in f.read().split(b"\0")[:-1]]
        except OSError as e:
            problems.append(f"task {task} ran no velmora-batch: {e.strerror}")
            continue
        shards = [args[i + 1] for i, a in enumerate(args[:-1]) if a == "--shard"]
        if shards != [f"{task}/{tasks}"]:
            problems.append(f"task {task} of {tasks} was given --shard {shards}")
        if args[-len(inputs):] != inputs:
            problems.append(f"task {task} was given {args}, not every input in the list's order")
        first = first or args
    return problems, first


def prctl(option, value):
    ctypes.CDLL(None, use_errno=True).prctl(option, value, 0, 0, 0)


def die_with_parent():
    # A daemon outlives no test killed outright (a CTest timeout kills with SIGKILL).
    prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def end_orphans():
    """Ends and reaps what the daemons left behind. slurmd starts each job's slurmstepd detached,
    so as the subreaper this process is its parent: one still running (a job cut short) would
    hold files in the folder, and one ended is a zombie nothing else reaps where the first
    process of the machine reaps none (a container)."""
    me = str(os.getpid())
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    parent = f.read().rsplit(")", 1)[1].split()[1]
                if parent == me:
                    os.kill(int(pid), signal.SIGKILL)
            except (OSError, IndexError):
                pass
        try:
            while os.waitpid(-1, os.WNOHANG)[0] != 0:
                pass
        except ChildProcessError:
            return
        time.sleep(0.05)


def process_start(pid):
    """A process's start time, which tells it from a later one given the same number."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[19]
    except (OSError, IndexError):
        return None


def remove_leftovers():
    """Removes the folders of earlier runs killed outright (as a CTest timeout kills), which
    could not remove their own: those whose owner is no longer running."""
    for folder in glob.glob(os.path.join(tempfile.gettempdir(), "velmora-slurm-*")):
        try:
            with open(os.path.join(folder, "owner")) as f:
                pid, start = f.read().split()
        except (OSError, ValueError):
            continue
        if process_start(pid) != start:
            shutil.rmtree(folder, ignore_errors=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(what, ready, seconds, daemons):
    deadline = time.monotonic() + seconds
    while True:
        for name, process in daemons.items():
            if process.poll() is not None:
                raise Failure(f"{name} ended (status {process.returncode}) while waiting for {what}")
        result = ready()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"no {what} after {seconds} s")
        time.sleep(0.2)


class Cluster:
    def __init__(self, folder):
        self.folder = folder
        self.daemons = {}
        self.jobs = []
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("SLURM_")}
        self.env["SLURM_CONF"] = os.path.join(folder, "slurm.conf")
        self.env["PATH"] = "/usr/sbin:/usr/bin:/sbin:/bin:" + self.env.get("PATH", "")

    def run(self, *command, cwd=None):
        return subprocess.run(command, cwd=cwd, env=self.env, capture_output=True, text=True, timeout=60)

    def start(self, name, command):
        log = open(os.path.join(self.folder, name + ".log"), "w")
        self.daemons[name] = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                              env=self.env, preexec_fn=die_with_parent)
        log.close()

    def up(self):
        f = self.folder
        # munged refuses a socket in a folder others cannot enter, and a key others can read.
        os.chmod(f, 0o755)
        key = os.path.join(f, "munge.key")
        with open(os.open(key, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as k:
            k.write(os.urandom(128))
        sock = os.path.join(f, "munge.socket")
        self.start("munged", ["munged", "--foreground", f"--socket={sock}", f"--key-file={key}",
                              f"--pid-file={f}/munged.pid", f"--seed-file={f}/munged.seed",
                              f"--log-file={f}/munged.file.log"])
        wait_until("munge credential", lambda: subprocess.run(["munge", "-S", sock, "-n"], env=self.env,
                                                              capture_output=True).returncode == 0,
                   START_WAIT, self.daemons)

        # This machine as slurmd sees it (its processors, sockets, cores and memory), as the node.
        probe = self.run("slurmd", "-C")
        node = next((line for line in probe.stdout.splitlines() if line.startswith("NodeName=")), None)
        if node is None:
            raise Failure(f"slurmd -C gave no NodeName line:\n{probe.stdout}{probe.stderr}")
        name = node.split()[0].split("=", 1)[1]
        for sub in ("state", "spool"):
            os.mkdir(os.path.join(f, sub))
        conf = f"""\
ClusterName=velmora
SlurmctldHost={name}(127.0.0.1)
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={sock}
SlurmUser=root
SlurmdUser=root
StateSaveLocation={f}/state
SlurmdSpoolDir={f}/spool
SlurmctldPidFile={f}/slurmctld.pid
SlurmdPidFile={f}/slurmd.pid
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
MailProg=/bin/true
ReturnToService=2
{node} NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=batch Nodes=ALL Default=YES MaxTime=INFINITE State=UP OverSubscribe=FORCE:8
"""
        # The two SchedulerParameters and OverSubscribe start every task at once, the moment it is
        # submitted: the shards then also write into one folder together, and the test takes
        # seconds where waves of tasks one a processor each, a scheduling pass apart, take more.
        with open(self.env["SLURM_CONF"], "w") as c:
            c.write(conf)
        self.start("slurmctld", ["slurmctld", "-D", "-i", "-f", self.env["SLURM_CONF"]])
        self.start("slurmd", ["slurmd", "-D", "-N", name, "-f", self.env["SLURM_CONF"]])

        def idle():
            state = self.run("sinfo", "-h", "-n", name, "-o", "%T")
            return state.returncode == 0 and state.stdout.strip() == "idle"
        wait_until(f"idle node {name}", idle, START_WAIT, self.daemons)

    def submit(self, command, cwd):
        done = self.run(*command, cwd=cwd)
        if done.returncode != 0:
            raise Failure(f"{shlex.join(command)}: status {done.returncode}\n{done.stdout}{done.stderr}")
        job = re.search(r"Submitted batch job (\d+)", done.stdout)
        if job is None:
            raise Failure(f"{shlex.join(command)} said no job number:\n{done.stdout}")
        self.jobs.append(job.group(1))
        return job.group(1)

    def tasks(self, job):
        """Each record slurmctld keeps of the array: its task number (a range while some wait to
        start), state, reason and exit code."""
        shown = self.run("scontrol", "-o", "show", "job", job)
        if shown.returncode != 0:
            raise Failure(f"scontrol show job {job}: {shown.stderr}")
        records = []
        for line in shown.stdout.splitlines():
            fields = dict(word.split("=", 1) for word in line.split() if "=" in word)
            records.append((fields.get("ArrayTaskId", ""), fields.get("JobState", ""), fields.get("Reason", ""),
                            fields.get("ExitCode", "")))
        return records

    def wait_for(self, jobs):
        """Waits until every task of every array has ended; the records of each."""
        seen = {}

        def ended():
            for job in jobs:
                seen[job] = self.tasks(job)
                for task, state, reason, _ in seen[job]:
                    # A launch that failed holds the task; it would wait for ever.
                    if state == "PENDING" and ("held" in reason.lower() or "launch" in reason.lower()):
                        raise Failure(f"job {job} task {task} is held: {reason}")
            done = all(len(seen[job]) == count and all(r[1] in FINAL_STATES for r in seen[job])
                       for job, count in jobs.items())
            return dict(seen) if done else None
        try:
            return wait_until("end of the job arrays", ended, JOBS_WAIT, self.daemons)
        except Failure as e:
            raise Failure(f"{e}; the arrays' tasks (number, state, reason, exit code): {seen}") from None

    def down(self):
        if self.jobs and "slurmctld" in self.daemons and self.daemons["slurmctld"].poll() is None:
            try:
                self.run("scancel", *self.jobs)
            except (OSError, subprocess.SubprocessError):
                pass
        # slurmd before slurmctld before munged: each stops while what it talks to is still there.
        for name in ("slurmd", "slurmctld", "munged"):
            process = self.daemons.get(name)
            if process is None or process.poll() is not None:
                continue
            process.terminate()
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        end_orphans()

    def logs(self):
        for name in self.daemons:
            path = os.path.join(self.folder, name + ".log")
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    print(f"--- {name}.log (last lines)\n" + "".join(f.readlines()[-30:]), flush=True)


def compare(one, shards):
    """The differences between two folders, file by file, byte by byte."""
    def files(top):
        return sorted(os.path.relpath(os.path.join(d, n), top) for d, _, names in os.walk(top) for n in names)
    a, b = files(one), files(shards)
    problems = [f"only in the plain run: {n}" for n in sorted(set(a) - set(b))]
    problems += [f"only in the job array's: {n}" for n in sorted(set(b) - set(a))]
    problems += [f"differs: {n}" for n in sorted(set(a) & set(b))
                 if not filecmp.cmp(os.path.join(one, n), os.path.join(shards, n), shallow=False)]
    return a, problems


def make_case(folder, inputs, template):
    os.mkdir(folder)
    shutil.copyfile(template, os.path.join(folder, "BmpHeadBase.dat"))
    for name, data in inputs:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    # Not in the names' order, so that a shard numbering by its own sort would show.
    with open(os.path.join(folder, "inputs.txt"), "w") as f:
        f.write("".join(name + "\n" for name, _ in inputs))


def run_cases(cluster, program, folder, started):
    """Submits the cases, waits for them and compares their folders; the failures."""
    script, sbatch = documented_recipe()
    script_name = next((word for word in sbatch if word.endswith(".sh")), None)
    if script_name is None:
        raise Failure(f"the sbatch line {shlex.join(sbatch)} names no .sh script")

    # The documented line over seven 8-bit inputs, and the script in the gray mode, five tasks over
    # three 24-bit inputs, so that the first two shards have nothing to do. Names with a space,
    # listed out of their sort order.
    tiles_inputs = [(f"{n}.bmp", bmp8(90 + 25 * i, 65 + 15 * i, lambda x, r, i=i: (x * (i + 1) + r * 3) & 255))
                    for i, n in enumerate(["scan 10", "scan 9", "b", "a", "scan 2", "c c", "z"])]
    gray_inputs = [(f"{n}.bmp", bmp24(30 + 7 * i, 21 + i, lambda x, r, i=i: ((x * i) & 255, r * 5 & 255, 9 + i)))
                   for i, n in enumerate(["photo 2", "photo 10", "photo 1"])]
    cases = [("tiles", tiles_inputs, sbatch),
             ("gray", gray_inputs, with_array(sbatch, 5, ["--mode", "gray"]))]

    # The job script finds velmora-batch on the PATH: a wrapper that keeps each task's arguments
    # in calls/ beside the inputs, then runs the program under test.
    os.mkdir(os.path.join(folder, "bin"))
    wrapper = os.path.join(folder, "bin", "velmora-batch")
    with open(wrapper, "w") as f:
        f.write("#!/bin/bash\nset -euo pipefail\n"
                'printf \'%s\\0\' "$@" >"calls/$SLURM_ARRAY_TASK_ID"\n'
                f"exec {shlex.quote(program)} \"$@\"\n")
    os.chmod(wrapper, 0o755)
    cluster.env["PATH"] = os.path.dirname(wrapper) + ":" + cluster.env["PATH"]

    cluster.up()
    print(f"cluster up in {time.monotonic() - started:.1f} s", flush=True)
    jobs = {}
    for label, inputs, command in cases:
        case = os.path.join(folder, label)
        make_case(case, inputs, os.path.join(SOURCE, "samples", "BmpHeadBase.dat"))
        with open(os.path.join(case, script_name), "w") as f:
            f.write(script)
        os.chmod(os.path.join(case, script_name), 0o755)
        os.mkdir(os.path.join(case, "calls"))
        print(f"{label}: {shlex.join(command)}", flush=True)
        jobs[cluster.submit(command, case)] = array_size(command)

    ended = cluster.wait_for(jobs)
    print(f"job arrays ended at {time.monotonic() - started:.1f} s", flush=True)

    failures = []
    for (label, inputs, command), (job, tasks) in zip(cases, jobs.items()):
        case = os.path.join(folder, label)
        found = check_tasks(job, ended[job])
        problems, args = recorded_calls(os.path.join(case, "calls"), tasks, [name for name, _ in inputs])
        found += problems
        if args is not None and "--shard" in args:
            found += compare_with_one_run(program, case, args, len(inputs))
        failures += [f"{label}: {p}" for p in found]
        if found:
            for log in sorted(n for n in os.listdir(case) if n.startswith("slurm-")):
                with open(os.path.join(case, log), errors="replace") as f:
                    print(f"--- {label}/{log}\n{f.read()}", flush=True)
    return failures


def compare_with_one_run(program, case, args, inputs):
    """Runs the job script's line without --shard, into a folder of its own, and compares."""
    at = args.index("--shard")
    args = args[:at] + args[at + 2:]
    if "--output-dir" not in args or args[args.index("--output-dir") + 1] in ("", "."):
        return ["the job script writes into the folder of its inputs"]
    out = args[args.index("--output-dir") + 1]
    args[args.index("--output-dir") + 1] = "one"
    os.mkdir(os.path.join(case, "one"))
    problems = []
    plain = subprocess.run([program] + args, cwd=case, capture_output=True, text=True, timeout=120)
    if plain.returncode != 0:
        problems.append(f"the plain run's status {plain.returncode}: {plain.stderr}")
    if not os.path.isdir(os.path.join(case, out)):
        return problems + [f"the job array made no output folder {out}"]
    made, differences = compare(os.path.join(case, "one"), os.path.join(case, out))
    # Not two empty folders alike: every input makes something.
    if len(made) < inputs:
        problems.append(f"the plain run made {len(made)} files from {inputs} inputs")
    print(f"{os.path.basename(case)}: {len(made)} files compared", flush=True)
    return problems + differences


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        print("SKIPPED: slurmd and munged run as root here, and this runs as another user", flush=True)
        return SKIP
    needed = ["munged", "munge", "slurmctld", "slurmd", "sbatch", "scontrol", "sinfo", "scancel"]
    if any(shutil.which(c, path="/usr/sbin:/usr/bin:/sbin:/bin") is None for c in needed):
        if subprocess.run([os.path.join(SOURCE, "scripts", "install-deps"), "slurm-wlm", "munge"]).returncode != 0:
            print("FAIL: scripts/install-deps slurm-wlm munge failed", flush=True)
            return 1

    def stop(signum, _frame):
        raise SystemExit(128 + signum)
    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, stop)
    prctl(PR_SET_CHILD_SUBREAPER, 1)

    started = time.monotonic()
    remove_leftovers()
    folder = tempfile.mkdtemp(prefix="velmora-slurm-")
    with open(os.path.join(folder, "owner"), "w") as f:
        f.write(f"{os.getpid()} {process_start(os.getpid())}\n")
    cluster = Cluster(folder)
    try:
        failures = run_cases(cluster, program, folder, started)
    except Failure as e:
        failures = [str(e)]
        cluster.logs()
    finally:
        cluster.down()
        shutil.rmtree(folder, ignore_errors=True)

    for f in failures:
        print("FAIL: " + f, flush=True)
    print(f"{'FAILED' if failures else 'passed'} in {time.monotonic() - started:.1f} s", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
