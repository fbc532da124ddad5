"""A folder whose files' lookups never answer, as a network mount that stopped answering.

Usage: stalled_folder.py MOUNT_POINT STUCK_NAMES LOG_FILE [DELAY_SECONDS [DEAD_SWITCH [BACKING_FOLDER]]]

Mounts a FUSE file system at MOUNT_POINT holding one sub-folder "Inner" and the entries named in
STUCK_NAMES (separated by commas, may be empty); listing either folder answers, asking about a
stuck entry never does, or does after DELAY_SECONDS when one is given and not negative (a slow
share). Once the file DEAD_SWITCH exists, every request waits so (the whole share stopped
answering), until it goes again. With BACKING_FOLDER (not empty), the files in it are served
too, read-only, as a share that answers, and a stuck entry answers from it after its delay;
without, a stuck entry answers that it is gone. Writes are refused as on a read-only share. Every
request is appended to LOG_FILE ("readdir /", "getattr /Inner", ...). Runs in the foreground until
it is killed; the test that starts it kills it and unmounts the folder, which ends every request
still waiting.
"""
import errno
import os
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class StalledFolder(Operations):
    def __init__(self, stuck, log_path, delay, dead_switch, backing):
        self.stuck = ['/' + name for name in stuck.split(',') if name]
        self.log_path = log_path
        self.log_lock = threading.Lock()
        self.never = threading.Event()
        self.delay = delay
        self.dead_switch = dead_switch
        self.backing = backing

    def log(self, line):
        with self.log_lock, open(self.log_path, 'a') as log:
            log.write(line + '\n')

    def dead(self):
        return self.dead_switch and os.path.exists(self.dead_switch)

    def hold(self, path):
        if path in self.stuck:
            if self.delay < 0:
                self.never.wait()
            time.sleep(self.delay)
        elif self.dead():
            if self.delay < 0:
                # Until the switch goes: the share answers again.
                while self.dead():
                    time.sleep(0.05)
            else:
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
            return ['.', '..']
        served = [] if not self.backing else sorted(os.listdir(self.backing))
        return ['.', '..', 'Inner'] + [name[1:] for name in self.stuck if name[1:] not in served] + served

    def open(self, path, flags):
        self.log('open ' + path)
        self.hold(path)
        backed = self.backed(path)
        if backed is None or not os.path.isfile(backed):
            raise FuseOSError(errno.ENOENT)
        return os.open(backed, os.O_RDONLY)

    def read(self, path, size, offset, fh):
        self.hold(path)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0

    def create(self, path, mode, fi=None):
        self.log('create ' + path)
        self.hold(path)
        raise FuseOSError(errno.EROFS)

    def mkdir(self, path, mode):
        self.log('mkdir ' + path)
        self.hold(path)
        raise FuseOSError(errno.EROFS)


if __name__ == '__main__':
    open(sys.argv[3], 'a').close()
    delay = float(sys.argv[4]) if len(sys.argv) > 4 else -1.0
    dead_switch = sys.argv[5] if len(sys.argv) > 5 else ''
    backing = sys.argv[6] if len(sys.argv) > 6 else ''
    FUSE(StalledFolder(sys.argv[2], sys.argv[3], delay, dead_switch, backing), sys.argv[1], foreground=True, nothreads=False)
