"""Cuts the home-screen icons out of a 1080x1920 shot of level 1 (see icons.sh)."""
import sys
from PIL import Image

# Where the resting hammer stands in a 1080x1920 frame of level 1 (the
# camera keeps it there at every portrait size): a square around its head
# and handle.
HAMMER = (560, 520, 950, 910)


def main(shot, out):
    frame = Image.open(shot).convert("RGB")
    if frame.size != (1080, 1920):
        sys.exit(f"icons: {shot} is {frame.size[0]}x{frame.size[1]}, not 1080x1920")
    hammer = frame.crop(HAMMER)
    for size in (192, 512):
        hammer.resize((size, size), Image.LANCZOS).save(f"{out}/icon-{size}.png", optimize=True)
    hammer.resize((180, 180), Image.LANCZOS).save(f"{out}/apple-touch-icon.png", optimize=True)
    # A launcher may cut a maskable icon to the circle of 80 % of its size:
    # the same frame, a wider square, so the hammer stands inside that circle.
    left, top, right, bottom = HAMMER
    margin = (right - left) * 3 // 16
    wide = frame.crop((left - margin, top - margin, right + margin, bottom + margin))
    wide.resize((512, 512), Image.LANCZOS).save(f"{out}/icon-maskable-512.png", optimize=True)

if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
