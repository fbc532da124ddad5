"""A folder whose files' lookups never answer, as a network mount that stopped answering.

Usage: stalled_folder.py MOUNT_POINT STUCK_NAMES LOG_FILE [BACKING_FOLDER [DELAY_SECONDS]]

Mounts a FUSE file system at MOUNT_POINT holding one sub-folder "Inner" and the entries named in
STUCK_NAMES (separated by commas); listing either folder answers, asking about a stuck entry
never does. Every request is appended to
LOG_FILE ("readdir /", "getattr /Inner", ...). Runs in the foreground until it is killed; the
test that starts it kills it and unmounts the folder, which ends every request still waiting.

With BACKING_FOLDER, the files in it are served too, read-only, as a share that answers. With
DELAY_SECONDS, a stuck entry answers after that long (from the backing folder) instead of never:
a slow share. Asking about "/.drop" drops the share: from then on no request answers (with
DELAY_SECONDS, each answers after that long). STUCK_NAMES may be empty.
"""
import errno
import os
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class StalledFolder(Operations):
    def __init__(self, stuck, log_path, backing=None, delay=None):
        self.stuck = ['/' + name for name in stuck.split(',') if name]
        self.log_path = log_path
        self.log_lock = threading.Lock()
        self.never = threading.Event()
        self.backing = backing
        self.delay = delay
        self.dropped = False

    def wait(self, path):
        if path == '/.drop':
            self.dropped = True
            raise FuseOSError(errno.ENOENT)
        if self.dropped:
            if self.delay is None:
                self.never.wait()
            time.sleep(self.delay)
        if path in self.stuck:
            if self.delay is None:
                self.never.wait()
            time.sleep(self.delay)

    def backed(self, path):
        return None if self.backing is None else os.path.join(self.backing, path.lstrip('/'))

    def log(self, line):
        with self.log_lock, open(self.log_path, 'a') as log:
            log.write(line + '\n')

    def getattr(self, path, fh=None):
        self.log('getattr ' + path)
        self.wait(path)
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
        self.wait(path)
        if path != '/':
            return ['.', '..']
        served = [] if self.backing is None else sorted(os.listdir(self.backing))
        return ['.', '..', 'Inner'] + [name[1:] for name in self.stuck if name[1:] not in served] + served

    def open(self, path, flags):
        self.log('open ' + path)
        self.wait(path)
        backed = self.backed(path)
        if backed is None or not os.path.isfile(backed):
            raise FuseOSError(errno.ENOENT)
        return os.open(backed, os.O_RDONLY)

    def read(self, path, size, offset, fh):
        self.wait(path)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0


if __name__ == '__main__':
    open(sys.argv[3], 'a').close()
    backing = sys.argv[4] if len(sys.argv) > 4 else None
    delay = float(sys.argv[5]) if len(sys.argv) > 5 else None
    FUSE(StalledFolder(sys.argv[2], sys.argv[3], backing, delay), sys.argv[1], foreground=True, nothreads=False)
