"""A folder whose files' lookups never answer, as a network mount that stopped answering.

Usage: stalled_folder.py MOUNT_POINT STUCK_NAMES LOG_FILE [DELAY_SECONDS [DEAD_SWITCH [BACKING_FOLDER [MODES]]]]

Mounts a FUSE file system at MOUNT_POINT holding one sub-folder "Inner" and the entries named in
STUCK_NAMES (separated by commas, may be empty); listing either folder answers, asking about a
stuck entry never does, or does after DELAY_SECONDS when one is given and not negative (a slow
share). Once the file DEAD_SWITCH exists, every request waits so (the whole share stopped
answering), or only those of the entries it names, one a line; a request it holds for ever goes
on once the switch is gone (the share answers again). With BACKING_FOLDER (not empty), the files
in it are served too, read-only, as a share that answers, and a stuck entry answers from it after
its delay; without, a stuck entry answers that it is gone. Writes are refused as on a read-only
share, unless MODES (comma-separated) holds "writable": then they go through to BACKING_FOLDER (a
share the user may write to), and the kernel keeps no sizes or names a write changed. Every
request is appended to
LOG_FILE ("readdir /", "getattr /Inner", ...). Runs in the foreground until it is killed; the
test that starts it kills it and unmounts the folder, which ends every request still waiting.

By default (Debian's python3-fusepy, on libfuse 2) the kernel takes the folder's lock for each
lookup and listing, as libfuse 2 cannot ask for parallel directory operations: while a stuck
entry's lookup waits, every other lookup and listing in that folder waits behind it, in the
kernel, as on any share served that way. With "parallel" in MODES (python3-pyfuse3, on libfuse 3, which
asks for them), lookups in one folder run side by side as on NFS, SMB or a FUSE share on libfuse 3:
the listing gives each entry's type and attributes, but every lookup of an entry goes to the
server again (nothing is cached), so a stuck entry's own lookup waits and the others answer.
That share refuses writes, serves the backing folder's sub-folders and symbolic links (a stuck
link's lookup waits as a stuck file's does), and with "untyped" in MODES its listing gives no
type (DT_UNKNOWN) for the stuck entries, as some file systems' listings give none: the kernel then
keeps nothing of such an entry, and its lookup holds every other lookup in the folder of an entry
the kernel does not know yet (pyfuse3 asks for no parallel lookups), not those of the entries a
listing named with their type.
"""
import errno
import os
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class StalledFolder(Operations):
    def __init__(self, stuck, log_path, delay, dead_switch, backing, writable=False):
        self.stuck = ['/' + name for name in stuck.split(',') if name]
        self.log_path = log_path
        self.log_lock = threading.Lock()
        self.never = threading.Event()
        self.delay = delay
        self.dead_switch = dead_switch
        self.backing = backing
        self.writable = writable and bool(backing)

    def log(self, line):
        with self.log_lock, open(self.log_path, 'a') as log:
            log.write(line + '\n')

    def switched(self, path):
        if not self.dead_switch:
            return False
        try:
            with open(self.dead_switch) as switch:
                names = [line.strip() for line in switch if line.strip()]
        except FileNotFoundError:
            return False
        return not names or path.lstrip('/') in names

    def hold(self, path, other=None):
        if path in self.stuck or other in self.stuck:
            if self.delay < 0:
                self.never.wait()
            time.sleep(self.delay)
        elif self.switched(path) or (other is not None and self.switched(other)):
            if self.delay >= 0:
                time.sleep(self.delay)
            while self.delay < 0 and (self.switched(path) or (other is not None and self.switched(other))):
                time.sleep(0.02)

    def refuse_write(self):
        if not self.writable:
            raise FuseOSError(errno.EROFS)

    def backed(self, path):
        return None if not self.backing else os.path.join(self.backing, path.lstrip('/'))

    def getattr(self, path, fh=None):
        self.log('getattr ' + path)
        self.hold(path)
        now = time.time()
        if path in ('/', '/Inner'):
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_ctime=now, st_mtime=now, st_atime=now)
        backed = self.backed(path)
        if backed is not None and os.path.lexists(backed):
            info = os.lstat(backed)
            return dict((key, getattr(info, key)) for key in
                        ('st_mode', 'st_nlink', 'st_size', 'st_ctime', 'st_mtime', 'st_atime', 'st_uid', 'st_gid'))
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        self.log('readdir ' + path)
        self.hold(path)
        if path != '/':
            backed = self.backed(path)
            inner = sorted(os.listdir(backed)) if self.writable and os.path.isdir(backed) else []
            return ['.', '..'] + inner
        served = [] if not self.backing else sorted(os.listdir(self.backing))
        return ['.', '..', 'Inner'] + [name[1:] for name in self.stuck if name[1:] not in served] + served

    def open(self, path, flags):
        self.log('open ' + path)
        self.hold(path)
        backed = self.backed(path)
        if backed is None or not os.path.isfile(backed):
            raise FuseOSError(errno.ENOENT)
        if self.writable:
            return os.open(backed, flags & ~(os.O_CREAT | os.O_EXCL))
        return os.open(backed, os.O_RDONLY)

    def opendir(self, path):
        return 0

    def read(self, path, size, offset, fh):
        self.hold(path)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0

    def write(self, path, data, offset, fh):
        self.log('write ' + path)
        self.hold(path)
        self.refuse_write()
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        self.log('truncate ' + path)
        self.hold(path)
        self.refuse_write()
        os.truncate(self.backed(path), length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        self.log('fsync ' + path)
        self.hold(path)
        if self.writable:
            os.fsync(fh)
        return 0

    def fsyncdir(self, path, datasync, fh):
        return 0

    def chmod(self, path, mode):
        self.log('chmod ' + path)
        self.hold(path)
        self.refuse_write()
        os.chmod(self.backed(path), mode)

    def chown(self, path, uid, gid):
        self.refuse_write()

    def utimens(self, path, times=None):
        self.hold(path)
        self.refuse_write()
        os.utime(self.backed(path), times)

    def rename(self, old, new):
        self.log('rename ' + old + ' ' + new)
        self.hold(old, new)
        self.refuse_write()
        os.rename(self.backed(old), self.backed(new))

    def unlink(self, path):
        self.log('unlink ' + path)
        self.hold(path)
        self.refuse_write()
        os.unlink(self.backed(path))

    def rmdir(self, path):
        self.log('rmdir ' + path)
        self.hold(path)
        self.refuse_write()
        os.rmdir(self.backed(path))

    def create(self, path, mode, fi=None):
        self.log('create ' + path)
        self.hold(path)
        self.refuse_write()
        return os.open(self.backed(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def mkdir(self, path, mode):
        self.log('mkdir ' + path)
        self.hold(path)
        self.refuse_write()
        os.mkdir(self.backed(path), mode)


def serve_in_parallel(mount_point, stuck, log_path, delay, dead_switch, backing, untyped):
    """The same share served on libfuse 3, whose lookups in one folder run side by side."""
    import pyfuse3
    import trio

    files = StalledFolder(stuck, log_path, delay, dead_switch, backing)
    inodes = {'/': pyfuse3.ROOT_INODE, '/Inner': pyfuse3.ROOT_INODE + 1}
    paths = {number: path for path, number in inodes.items()}

    def inode_of(path):
        if path not in inodes:
            inodes[path] = len(inodes) + pyfuse3.ROOT_INODE
            paths[inodes[path]] = path
        return inodes[path]

    def attributes(path):
        entry = pyfuse3.EntryAttributes()
        entry.st_ino = inode_of(path)
        if path in ('/', '/Inner'):
            entry.st_mode = stat.S_IFDIR | 0o755
            entry.st_nlink = 2
            entry.st_mtime_ns = entry.st_ctime_ns = entry.st_atime_ns = time.time_ns()
            entry.entry_timeout = entry.attr_timeout = 1
            return entry
        backed = files.backed(path)
        if backed is not None and os.path.lexists(backed):
            info = os.lstat(backed)
            entry.st_mode, entry.st_nlink, entry.st_size = info.st_mode, info.st_nlink, info.st_size
            entry.st_mtime_ns, entry.st_ctime_ns, entry.st_atime_ns = info.st_mtime_ns, info.st_ctime_ns, info.st_atime_ns
        else:
            entry.st_mode, entry.st_nlink = stat.S_IFREG | 0o644, 1
        # Asked of the server at every lookup, as a share that caches nothing.
        entry.entry_timeout = entry.attr_timeout = 0
        return entry

    def exists(path):
        if path in ('/', '/Inner'):
            return True
        backed = files.backed(path)
        return backed is not None and os.path.lexists(backed)

    async def hold(path):
        if path in files.stuck or (files.dead_switch and os.path.exists(files.dead_switch)):
            if files.delay < 0:
                await trio.sleep_forever()
            await trio.sleep(files.delay)

    def listed(path):
        entry = attributes(path)
        if untyped and path in files.stuck:
            # No type: the kernel lists the entry as DT_UNKNOWN and keeps nothing of it.
            entry.st_mode = 0
        return entry

    class ParallelOperations(pyfuse3.Operations):
        async def lookup(self, parent_inode, name, ctx=None):
            path = os.path.join(paths[parent_inode], os.fsdecode(name))
            files.log('getattr ' + path)
            await hold(path)
            if not exists(path):
                raise pyfuse3.FUSEError(errno.ENOENT)
            return attributes(path)

        async def getattr(self, inode, ctx=None):
            path = paths[inode]
            files.log('getattr ' + path)
            await hold(path)
            if not exists(path):
                raise pyfuse3.FUSEError(errno.ENOENT)
            return attributes(path)

        async def opendir(self, inode, ctx):
            return inode

        async def readlink(self, inode, ctx):
            path = paths[inode]
            files.log('readlink ' + path)
            await hold(path)
            backed = files.backed(path)
            if backed is None or not os.path.islink(backed):
                raise pyfuse3.FUSEError(errno.EINVAL)
            return os.fsencode(os.readlink(backed))

        async def readdir(self, inode, start_id, token):
            path = paths[inode]
            files.log('readdir ' + path)
            await hold(path)
            names = []
            if path == '/':
                served = [] if not files.backing else sorted(os.listdir(files.backing))
                names = ['Inner'] + [name[1:] for name in files.stuck if name[1:] not in served] + served
            elif files.backing and os.path.isdir(files.backed(path)) and not os.path.islink(files.backed(path)):
                names = sorted(os.listdir(files.backed(path)))
            prefix = path.rstrip('/') + '/'
            for index in range(start_id, len(names)):
                if not pyfuse3.readdir_reply(token, os.fsencode(names[index]), listed(prefix + names[index]),
                                             index + 1):
                    break

        async def open(self, inode, flags, ctx):
            path = paths[inode]
            files.log('open ' + path)
            await hold(path)
            backed = files.backed(path)
            if backed is None or not os.path.isfile(backed):
                raise pyfuse3.FUSEError(errno.ENOENT)
            return pyfuse3.FileInfo(fh=os.open(backed, os.O_RDONLY))

        async def read(self, fh, offset, size):
            return os.pread(fh, size, offset)

        async def release(self, fh):
            os.close(fh)

        async def create(self, parent_inode, name, mode, flags, ctx):
            files.log('create ' + os.path.join(paths[parent_inode], os.fsdecode(name)))
            raise pyfuse3.FUSEError(errno.EROFS)

        async def mkdir(self, parent_inode, name, mode, ctx):
            files.log('mkdir ' + os.path.join(paths[parent_inode], os.fsdecode(name)))
            raise pyfuse3.FUSEError(errno.EROFS)

        async def statfs(self, ctx):
            return pyfuse3.StatvfsData()

    options = set(pyfuse3.default_options)
    options.add('fsname=StalledFolder')
    pyfuse3.init(ParallelOperations(), mount_point, options)
    trio.run(pyfuse3.main)


if __name__ == '__main__':
    open(sys.argv[3], 'a').close()
    delay = float(sys.argv[4]) if len(sys.argv) > 4 else -1.0
    dead_switch = sys.argv[5] if len(sys.argv) > 5 else ''
    backing = sys.argv[6] if len(sys.argv) > 6 else ''
    modes = set(sys.argv[7].split(',')) if len(sys.argv) > 7 else set()
    if 'parallel' in modes:
        serve_in_parallel(sys.argv[1], sys.argv[2], sys.argv[3], delay, dead_switch, backing, 'untyped' in modes)
    else:
        writable = 'writable' in modes
        # A written file is read back at once: the kernel keeps no sizes or names that a write changed.
        fresh = dict(attr_timeout=0, entry_timeout=0, negative_timeout=0) if writable else {}
        FUSE(StalledFolder(sys.argv[2], sys.argv[3], delay, dead_switch, backing, writable), sys.argv[1], foreground=True,
             nothreads=False, **fresh)
