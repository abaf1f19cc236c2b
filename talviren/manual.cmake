# What the manual page and the desktop entry of talviren say of it (cmake/install.cmake): a
# one-line summary, what it asks and what ends it (plain text, from the second line of --help),
# what it shows and asks, and examples, in man format.
set(summary "two charged particles that sense each other through the screen")
# What one of its key polls ends: a display says where a run is in this word ("pass 120").
set(poll_word "pass")
set(asks "Asks for the sign of each particle's charge, 1 or -1, at q1= and at q2=; then a key ends it.")
set(description [=[
.B talviren
lets two charged particles sense each other only through the colours they leave on the
screen.
It asks for the sign of each particle's charge:
.PP
.RS
.nf
Input sign of chardg first particles, 1 or \-1   q1=
Input sign of chardg second particles, 1 or \-1  q2=
.fi
.RE
.PP
and then works in mode 12 (640x480, 16 colours).
In every pass each particle throws a random probe around itself and reads the colour there.
Where the probe finds the other particle's colour the particle interacts: it steps along the
probe's direction, away from the other for like charges and towards it for unlike ones, and
the top lines count the interactions and show the initial and the current distance.
Elsewhere it leaves a dot of its field colour, and its ring pulses.
.PP
Any key ends the program.
]=])
set(examples [=[
Two like charges after 30,000 passes, headless, with the clock fixed:
.PP
.EX
talviren \-\-headless \-\-clock 45000.5 \-\-keys '1{Enter}1{Enter}{polls:30000}x' \e
    \-\-snapshot t.png
.EE
]=])
# What the site's front page says it shows, before what it asks (web/CMakeLists.txt).
set(shows "Two charged particles sense each other only through the colours they leave on the screen: where a particle's probe meets the other's colour, it steps away from it (like charges) or towards it (unlike ones), and the top lines count the interactions and show the distance.")
