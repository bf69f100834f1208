(KORVA Rivo sample: outline of a 60 x 40 mm bracket with two holes)
(Stock 6 mm aluminium, origin at the lower left corner, top of stock Z0)
(Tool 1: 6 mm flat end mill)
G21 G90 G17 G94
G54
T1 M6
S9000 M3
G0 Z10
G0 X-3 Y-3
(Outline, three passes of 2 mm)
G1 Z-2 F300
G1 X63 F800
G1 Y43
G1 X-3
G1 Y-3
G1 Z-4 F300
G1 X63 F800
G1 Y43
G1 X-3
G1 Y-3
G1 Z-6.2 F300
G1 X63 F800
G1 Y43
G1 X-3
G1 Y-3
G0 Z10
(Hole 1: 10 mm circle at X15 Y20, helical down)
G0 X17 Y20
G1 Z0.5 F300
G2 X17 Y20 I-2 J0 Z-1.5 F400
G2 X17 Y20 I-2 J0 Z-3.5
G2 X17 Y20 I-2 J0 Z-5.5
G2 X17 Y20 I-2 J0 Z-6.2
G2 X17 Y20 I-2 J0
G0 Z10
(Hole 2: 10 mm circle at X45 Y20)
G0 X47 Y20
G1 Z0.5 F300
G2 X47 Y20 I-2 J0 Z-1.5 F400
G2 X47 Y20 I-2 J0 Z-3.5
G2 X47 Y20 I-2 J0 Z-5.5
G2 X47 Y20 I-2 J0 Z-6.2
G2 X47 Y20 I-2 J0
G0 Z10
M5
G0 X0 Y60
M30
