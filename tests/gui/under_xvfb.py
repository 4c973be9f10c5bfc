"""Runs one command on a private Xvfb display and exits with its status: python3 under_xvfb.py CMD ARGS...
The display is chosen by Xvfb itself, so commands started side by side never share one."""

import os
import subprocess
import sys

from guitest import Session


def main():
    s = Session()
    try:
        s.start_display()
        env = dict(os.environ, DISPLAY=s.display)
        return subprocess.run(sys.argv[1:], env=env).returncode
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
