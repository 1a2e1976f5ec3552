#!/usr/bin/env bash
# Runs the BIFF benchmark and xlwt/xlrd on the same data in one run; see biff_peers.py.
exec /usr/bin/python3 "$(dirname "$0")/biff_peers.py" "$@"
