"""A folder whose files' lookups never answer, as a network mount that stopped answering.

Usage: stalled_folder.py MOUNT_POINT STUCK_NAMES LOG_FILE [DELAY_SECONDS [DEAD_SWITCH [BACKING_FOLDER [writable]]]]

Mounts a FUSE file system at MOUNT_POINT holding one sub-folder "Inner" and the entries named in
STUCK_NAMES (separated by commas, may be empty); listing either folder answers, asking about a
stuck entry never does, or does after DELAY_SECONDS when one is given and not negative (a slow
share). Once the file DEAD_SWITCH exists, every request waits so (the whole share stopped
answering). With BACKING_FOLDER (not empty), the files in it are served too, read-only, as a
share that answers, and a stuck entry answers from it after its delay; without, a stuck entry
answers that it is gone. Writes are refused as on a read-only share, unless "writable" follows the
backing folder: then they go through to it, and a share stopped by DEAD_SWITCH answers again once
the switch is removed (a held write lands then, as when a share comes back). Every request is appended to
LOG_FILE ("readdir /", "getattr /Inner", ...). Runs in the foreground until it is killed; the
test that starts it kills it and unmounts the folder, which ends every request still waiting.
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

    def stopped(self):
        return bool(self.dead_switch) and os.path.exists(self.dead_switch)

    def hold(self, path):
        if self.writable and path not in self.stuck and self.stopped():
            # Held until the share comes back (the switch removed), or after the delay.
            waited = 0.0
            while self.stopped() and (self.delay < 0 or waited < self.delay):
                time.sleep(0.02)
                waited += 0.02
            return
        if path in self.stuck or self.stopped():
            if self.delay < 0:
                self.never.wait()
            time.sleep(self.delay)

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

    def read(self, path, size, offset, fh):
        self.hold(path)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0

    def write(self, path, data, offset, fh):
        self.log('write ' + path)
        self.hold(path)
        if not self.writable:
            raise FuseOSError(errno.EROFS)
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        self.log('truncate ' + path)
        self.hold(path)
        if not self.writable:
            raise FuseOSError(errno.EROFS)
        os.truncate(self.backed(path), length)

    def flush(self, path, fh):
        self.hold(path)
        return 0

    def fsync(self, path, datasync, fh):
        self.log('fsync ' + path)
        self.hold(path)
        if self.writable:
            os.fsync(fh)
        return 0

    def chmod(self, path, mode):
        self.hold(path)
        if not self.writable:
            raise FuseOSError(errno.EROFS)
        os.chmod(self.backed(path), mode)

    def utimens(self, path, times=None):
        self.hold(path)
        if not self.writable:
            raise FuseOSError(errno.EROFS)
        os.utime(self.backed(path), times)

    def rename(self, old, new):
        self.log('rename ' + old + ' ' + new)
        self.hold(old)
        if not self.writable:
            raise FuseOSError(errno.EROFS)
        os.rename(self.backed(old), self.backed(new))

    def unlink(self, path):
        self.log('unlink ' + path)
        self.hold(path)
        if not self.writable:
            raise FuseOSError(errno.EROFS)
        os.unlink(self.backed(path))

    def create(self, path, mode, fi=None):
        self.log('create ' + path)
        self.hold(path)
        if not self.writable:
            raise FuseOSError(errno.EROFS)
        return os.open(self.backed(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def mkdir(self, path, mode):
        self.log('mkdir ' + path)
        self.hold(path)
        if not self.writable:
            raise FuseOSError(errno.EROFS)
        os.mkdir(self.backed(path), mode)


if __name__ == '__main__':
    open(sys.argv[3], 'a').close()
    delay = float(sys.argv[4]) if len(sys.argv) > 4 else -1.0
    dead_switch = sys.argv[5] if len(sys.argv) > 5 else ''
    backing = sys.argv[6] if len(sys.argv) > 6 else ''
    writable = len(sys.argv) > 7 and sys.argv[7] == 'writable'
    # A written file is read back at once: the kernel keeps no sizes or names that a write changed.
    fresh = dict(attr_timeout=0, entry_timeout=0, negative_timeout=0) if writable else {}
    FUSE(StalledFolder(sys.argv[2], sys.argv[3], delay, dead_switch, backing, writable), sys.argv[1], foreground=True,
         nothreads=False, **fresh)
