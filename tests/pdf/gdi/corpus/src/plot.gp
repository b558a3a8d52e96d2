# Lines, points, labels and a key on a small plot.
set terminal emf color size 480,320 font "Liberation Sans,10"
set output ARG1
set title "Damped waves"
set xlabel "t"
set ylabel "amplitude"
set grid xtics ytics
set key top right
set samples 60
plot [0:10] exp(-x/4)*sin(2*x) with lines lw 2 title "sin", \
            exp(-x/4)*cos(2*x) with linespoints pt 7 title "cos", \
            0.5*exp(-x/3) with points pt 5 title "envelope"
