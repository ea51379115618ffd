# SPDX-License-Identifier: ISC
#
# shape.gp - the pictures of bench/shape.sh, drawn from the figures it
# leaves in plots (a directory given with -e "plots='DIR'").
set terminal svg size 640,420 dynamic font "sans,12"
set grid
set key bottom right
set format x "10^{%L}"
set logscale xy
set output plots."/map_size.svg"
set key top left
set title "dirwarp-strings -: cost per name by map size"
set xlabel "elements in the map"
set ylabel "ns per name"
set yrange [10:1000]
plot plots."/map_size.dat" using 1:2 with linespoints title "stdin mode"
set output plots."/nesting.svg"
set key bottom left
set title "dirwarp-strings -: cost per byte of name by nesting depth"
set xlabel "nested source prefixes, and levels of each name"
set ylabel "ns per byte of name"
set yrange [0.05:50]
plot plots."/nesting.dat" using 1:2 with linespoints title "as many nested elements", \
     plots."/nesting.dat" using 1:3 with linespoints title "one element (/a)"
set output plots."/line_length.svg"
set key bottom right
set title "cost per byte by line length, from a file and from a pipe"
set xlabel "bytes in a line"
set ylabel "ns per byte"
set yrange [0.1:10]
plot plots."/line_length.dat" using 1:2 with linespoints title "dirwarp-strings -, file", \
     plots."/line_length.dat" using 1:3 with linespoints title "dirwarp-strings -, pipe", \
     plots."/line_length.dat" using 1:4 with linespoints title "dirwarp-map apply, file", \
     plots."/line_length.dat" using 1:5 with linespoints title "dirwarp-map apply, pipe", \
     plots."/line_length.dat" using 1:6 with lines dashtype 2 title "dd bs=128K, file", \
     plots."/line_length.dat" using 1:7 with lines dashtype 2 title "dd bs=128K, pipe"
