# What the manual page and the desktop entry of quensari say of it (cmake/install.cmake): a
# one-line summary, what it asks and what ends it (plain text, from the second line of --help),
# what it shows and asks, and examples, in man format.
set(summary "a model of a quantum of the physical vacuum, a sum of cosine harmonics")
set(asks "Asks for the number of cosine harmonics at g= (an answer below 1, or Enter alone, means 50); a key ends it once the picture is complete.")
set(description [=[
.B quensari
draws a model of a quantum of the physical vacuum: the scaled sum of the first
.I n
cosine harmonics, cos t + cos 2t + ... + cos
.IR n t,
over the phases from about 5\(*p to 10\(*p.
It shows its title in the text mode and asks
.PP
.RS
Input amount of functions q (g>0) or any key  g=
.RE
.PP
for
.IR n ;
an answer below 1 (an empty line, for one) means 50.
In mode 12 (640x480, 16 colours) it then draws the sum, column by column, mirrored as blue
bars below and light\-red bars above, over a green grid: almost zero everywhere, with sharp
spikes where the phase is a whole multiple of 2\(*p, the narrower the more functions.
.PP
When the picture is complete it shows \(lqPress any key\(rq and ends on a key.
An answer of 2^24 (16,777,216) or more sums 2^24 terms per column and takes an hour or more.
]=])
set(examples [=[
The default 50 functions, headless, the picture written to
.IR q.png :
.PP
.EX
quensari \-\-headless \-\-keys '{Enter}{polls:1}x' \-\-snapshot q.png
.EE
.PP
In a window of 1280x960:
.PP
.EX
quensari \-\-scale 2
.EE
]=])
# What the site's front page says it shows, before what it asks (web/CMakeLists.txt).
set(shows "A model of a quantum of the physical vacuum: the sum of the first n cosine harmonics, drawn column by column as blue and light-red bars, almost zero everywhere but for sharp spikes where the phase is a whole multiple of 2π.")
