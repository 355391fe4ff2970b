; FEIERTAG.CTL - bundesweite Feiertage mit festem Datum, TTMM je Zeile.
; Samstage, Sonntage, der 24. und der 31. Dezember haben den Wochenend-
; tarif ohnehin. Bewegliche Feiertage (Ostern, Pfingsten, Himmelfahrt,
; Fronleichnam, Buss- und Bettag) lassen sich nicht angeben; wer sie
; will, traegt jedes Jahr die Daten ein.
; Hinter der Zahl darf nichts stehen, auch kein Leerzeichen; eine Zeile
; mit Semikolon ist immer ein Kommentar.
;
; Neujahr
0101
; Tag der Arbeit
0105
; Tag der Deutschen Einheit
0310
; 1. Weihnachtstag
2512
; 2. Weihnachtstag
2612
