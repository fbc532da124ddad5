"""A folder whose files' lookups never answer, as a network mount that stopped answering.

Usage: stalled_folder.py MOUNT_POINT STUCK_NAMES LOG_FILE [DELAY_SECONDS [DEAD_SWITCH [BACKING_FOLDER [WRITABLE]]]]

Mounts a FUSE file system at MOUNT_POINT holding one sub-folder "Inner" and the entries named in
STUCK_NAMES (separated by commas, may be empty); listing either folder answers, asking about a
stuck entry never does, or does after DELAY_SECONDS when one is given and not negative (a slow
share). Once the file DEAD_SWITCH exists, every request waits so (the whole share stopped
answering), until it is removed again when no DELAY_SECONDS was given (the share answers again).
With BACKING_FOLDER (not empty), the files in it are served too, read-only, as a share that
answers, and a stuck entry answers from it after its delay; without, a stuck entry answers that
it is gone. Writes are refused as on a read-only share, unless WRITABLE is "writable": then they
go through to BACKING_FOLDER (a share the user may write to). Every request is appended to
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

    def dead(self):
        return bool(self.dead_switch) and os.path.exists(self.dead_switch)

    def hold(self, path, other=None):
        if path in self.stuck or other in self.stuck:
            if self.delay < 0:
                self.never.wait()
            time.sleep(self.delay)
        elif self.dead():
            if self.delay >= 0:
                time.sleep(self.delay)
            while self.delay < 0 and self.dead():
                time.sleep(0.05)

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

    def refuse_write(self):
        if not self.writable:
            raise FuseOSError(errno.EROFS)

    def readdir(self, path, fh):
        self.log('readdir ' + path)
        self.hold(path)
        if path != '/':
            return ['.', '..']
        served = [] if not self.backing else sorted(os.listdir(self.backing))
        return ['.', '..', 'Inner'] + [name[1:] for name in self.stuck if name[1:] not in served] + served

    def open(self, path, flags):
        self.log('open ' + path)
        self.hold(path)
        backed = self.backed(path)
        if backed is None or not os.path.exists(backed):
            raise FuseOSError(errno.ENOENT)
        if self.writable:
            return os.open(backed, flags & ~(os.O_CREAT | os.O_EXCL))
        if not os.path.isfile(backed):
            raise FuseOSError(errno.ENOENT)
        return os.open(backed, os.O_RDONLY)

    def opendir(self, path):
        return 0

    def write(self, path, data, offset, fh):
        self.hold(path)
        self.refuse_write()
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        self.log('truncate ' + path)
        self.hold(path)
        self.refuse_write()
        with open(self.backed(path), 'r+b') as f:
            f.truncate(length)

    def fsync(self, path, datasync, fh):
        self.hold(path)
        return 0

    def fsyncdir(self, path, datasync, fh):
        return 0

    def flush(self, path, fh):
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

    def read(self, path, size, offset, fh):
        self.hold(path)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0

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


if __name__ == '__main__':
    open(sys.argv[3], 'a').close()
    delay = float(sys.argv[4]) if len(sys.argv) > 4 else -1.0
    dead_switch = sys.argv[5] if len(sys.argv) > 5 else ''
    backing = sys.argv[6] if len(sys.argv) > 6 else ''
    writable = len(sys.argv) > 7 and sys.argv[7] == 'writable'
    FUSE(StalledFolder(sys.argv[2], sys.argv[3], delay, dead_switch, backing, writable), sys.argv[1], foreground=True,
         nothreads=False)
