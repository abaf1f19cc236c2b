# What the manual page and the desktop entry of maredune say of it (cmake/install.cmake): a
# one-line summary, what it asks and what ends it (plain text, from the second line of --help),
# what it shows and asks, and examples, in man format.
set(summary "form two fields of scattered points around two random sources")
# What one of its key polls ends: a display says where a run is in this word ("step 120").
set(poll_word "step")
set(asks "Asks nothing; a key ends its notice, and a second key ends it.")
set(description [=[
.B maredune
shows two fields forming around two point sources.
It shows a notice and waits for a key; then, in mode 12 (640x480, 16 colours), it places two
sources at random in a world of 100 by 100 units and, step after step, scatters single
points around each: they crowd at the sources and along the horizontal and vertical lines
through them and thin out towards the edges.
Each source paints its points in three neighbouring colours chosen for the cycle and keeps its
own marker on top (yellow and white).
After 199,999 steps the viewport is cleared and a new cycle begins with a new seed from the
clock, new colours and new places.
.PP
The program asks nothing; any key ends it.
]=])
set(examples [=[
The end of the first cycle, headless, with the clock fixed:
.PP
.EX
maredune \-\-headless \-\-clock 45000.5 \-\-keys 'x{polls:199998}x' \-\-snapshot m.png
.EE
.PP
The first 30,000 steps as an animation, a frame every 1,500 steps:
.PP
.EX
maredune \-\-headless \-\-clock 45000.5 \-\-keys 'x{polls:30000}x' \e
    \-\-record fields.gif \-\-record\-every 1500 \-\-record\-delay 20
.EE
]=])
# What the site's front page says it shows, before what it asks (web/CMakeLists.txt).
set(shows "Two fields of scattered points form around two randomly placed sources, crowding at the sources and along the lines through them; after 199,999 steps a new cycle begins, with new places and colours.")
