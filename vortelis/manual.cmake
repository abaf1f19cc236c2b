# What the manual page and the desktop entry of vortelis say of it (cmake/install.cmake): a
# one-line summary, what it asks and what ends it (plain text, from the second line of --help),
# what it shows and asks, and examples, in man format.
set(summary "grow a coloured structure from a single seed point")
# What one of its key polls ends: a display says where a run is in this word ("frame 120").
set(poll_word "frame")
set(asks "Asks for the pause before each frame in seconds at T= (0: none), once a key has ended its notice; a key ends it at the end of a frame.")
set(description [=[
.B vortelis
grows a coloured structure from a single seed point.
It first shows a notice that you are watching structures form and grow through the
interaction of elementary objects, again and again until a key is pressed, and then asks
.PP
.RS
Input time showing of frame, sec T=
.RE
.PP
for the pause before each frame, in seconds (0 runs as fast as the machine allows).
It then switches to mode 13 (320x200, 256 colours), plants a seed point of a random colour at
the centre of a bordered viewport and, frame after frame, recolours every point of a square
that widens by one point a frame from the colours its four neighbours show on the screen: the
screen itself is the model's state.
Patterns arise, spread and dissolve, symmetric about both axes.
.PP
A key ends the program at the end of the frame.
A frame time that can never elapse (a day or more) also ends on a key during the pause.
]=])
set(examples [=[
The picture after 150 frames without a pause, headless, with the clock (and so the random
seed) fixed, written to
.IR v.png :
.PP
.EX
vortelis \-\-headless \-\-clock 45000.5 \-\-keys 'x0{Enter}{polls:149}x' \e
    \-\-snapshot v.png
.EE
.PP
In a window, every presented frame recorded (the frame time is typed at the prompt):
.PP
.EX
vortelis \-\-record growth.gif
.EE
]=])
# What the site's front page says it shows, before what it asks (web/CMakeLists.txt).
set(shows "A coloured structure grows from a single seed point: every frame recolours each point of a square that widens by one point a frame from the colours its four neighbours show on the screen, so that patterns arise, spread and dissolve, symmetric about both axes.")
