"""The colours of the interface, in one place. Buttons are deep enough that their white words
and icons stand out (every one 4.7:1 or more against white), titles likewise on the cream
panels and the mint home background, so the screens stay bright and still read easily."""

WHITE = "#ffffffff"
CLEAR = "#00000000"
INK = "#2b2b4aff"          # words on light ground: 13:1 on cream
CREAM = "#fffaf0ff"        # panels
MINT = "#c8f0d2ff"         # the home background
SKY = "#bfe6ffff"          # the start-up background
TRACK = "#dde3f0ff"        # empty part of bars and switches
QUESTION = "#fff1c7ff"     # the download question's box
ALERT = "#ffe0e6ff"        # the no-connection box

# Buttons, with white words (contrast against white).
GREEN = "#1b7f3eff"        # 5.1 go on: continue, start, play, yes, save
ORANGE = "#c44d00ff"       # 4.8 numbers, the question
BLUE = "#3366ccff"         # 5.4 sums, previous and next, OK
PURPLE = "#8e44adff"       # 5.9 puzzles, the photo
TEAL = "#0b7285ff"         # 5.6 the printable cards, the camera controls
RED = "#c0392bff"          # 5.4 no
PINK = "#b8215eff"         # 6.2 exit; titles (4.9 on mint)
GREY = "#5f6880ff"         # 5.6 back

TITLE = PINK
HEADING = BLUE

YES = GREEN                # one convention in every dialog: yes green with a tick,
NO = RED                   # no red with a cross

# Behind subtitles: white words stay 8:1 or more over the brightest camera picture.
SUBTITLE_BAND = "#1d1d3acc"
# The plate behind the camera controls.
PLATE = "#1d1d3a59"
