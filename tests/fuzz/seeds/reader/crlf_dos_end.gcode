;LAYER:0
;TYPE:SKIN
G1 X1.0 Y2.0
G1 X3 Y4 ; comment with  inside
;LAYER:1
G0 X0 Y0 Z0.4
G1 X5 Y5 Z0.4

