# What the manual page and the desktop entry of pelloran say of it (cmake/install.cmake): a
# one-line summary, what it asks and what ends it (plain text, from the second line of --help),
# what it shows and asks, and examples, in man format.
set(summary "the normalised sum of 100 cosine harmonics, the companion of quensari")
# What one of its key polls ends: a display says where a run is in this word ("column 120").
set(poll_word "column")
set(asks "Asks nothing; a key ends it.")
set(description [=[
.B pelloran
draws the companion picture of
.BR quensari (1):
the normalised sum of 100 cosine harmonics, (1/2 + cos t + ... + cos 100t) / \(*p, over the
phases from \-\(*p to 3\(*p, as light\-red bars from the middle line of a gridded viewport in
mode 12 (640x480, 16 colours).
Two narrow spikes of unit area stand at 0 and 2\(*p, cut off at the top of the window, with
small dips beside them.
.PP
The program shows no text and asks nothing.
It keeps drawing (beyond the right edge, where nothing more is seen) until a key is pressed,
and then ends at once.
]=])
set(examples [=[
The finished picture, headless:
.PP
.EX
pelloran \-\-headless \-\-keys '{polls:4100}x' \-\-snapshot p.png
.EE
]=])
# What the site's front page says it shows, before what it asks (web/CMakeLists.txt).
set(shows "The companion picture of quensari: the normalised sum of 100 cosine harmonics from −π to 3π, two narrow spikes of unit area at 0 and 2π, with small dips beside them.")
