"""Opens every file named on the command line with Pillow and converts it to
RGBA, touching the pixels so that the decoding really happens: the yardstick
that icontool info is held against."""
import sys

from PIL import Image


def main(paths):
    total = 0
    for path in paths:
        with Image.open(path) as image:
            total += len(image.convert("RGBA").tobytes())
    return 0 if total > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
