"""A folder whose files' lookups never answer, as a network mount that stopped answering.

Usage: stalled_folder.py MOUNT_POINT STUCK_NAMES LOG_FILE

Mounts a FUSE file system at MOUNT_POINT holding one sub-folder "Inner" and the entries named in
STUCK_NAMES (separated by commas); listing either folder answers, asking about a stuck entry
never does. Every request is appended to
LOG_FILE ("readdir /", "getattr /Inner", ...). Runs in the foreground until it is killed; the
test that starts it kills it and unmounts the folder, which ends every request still waiting.
"""
import errno
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class StalledFolder(Operations):
    def __init__(self, stuck, log_path):
        self.stuck = ['/' + name for name in stuck.split(',')]
        self.log_path = log_path
        self.log_lock = threading.Lock()
        self.never = threading.Event()

    def log(self, line):
        with self.log_lock, open(self.log_path, 'a') as log:
            log.write(line + '\n')

    def getattr(self, path, fh=None):
        self.log('getattr ' + path)
        now = time.time()
        if path in ('/', '/Inner'):
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_ctime=now, st_mtime=now, st_atime=now)
        if path in self.stuck:
            self.never.wait()
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        self.log('readdir ' + path)
        return ['.', '..', 'Inner'] + [name[1:] for name in self.stuck] if path == '/' else ['.', '..']


if __name__ == '__main__':
    open(sys.argv[3], 'a').close()
    FUSE(StalledFolder(sys.argv[2], sys.argv[3]), sys.argv[1], foreground=True, nothreads=False)
