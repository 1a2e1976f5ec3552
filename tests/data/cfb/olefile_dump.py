"""Lists every stream of a compound file as a peer reader sees it.

Usage: olefile_dump.py FILE
Prints one line per stream: path (storages joined by '/'), size, CRC-32 of the bytes in hex.
Any defect that olefile counts as incorrect makes it fail (exit status 1).
"""
import sys
import zlib

import olefile


def main(path):
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    for entry in sorted(ole.listdir(streams=True, storages=False)):
        data = ole.openstream(entry).read()
        print("%s\t%d\t%08x" % ("/".join(entry), len(data), zlib.crc32(data) & 0xFFFFFFFF))
    ole.close()


if __name__ == "__main__":
    main(sys.argv[1])
