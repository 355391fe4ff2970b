Hans Muster
Hallo %VORNAME%,

hier ist Deine monatliche Telefonkostenabrechnung von %BOXNAME%. Sie enthaelt alle
Anrufe, die zwischen dem %VON% und dem %BIS% fuer Dich (%VORNAME% %NACHNAME%, Vorwahl
%VORWAHL%) gespeichert wurden.
%ABRECHNUNG%
Die Kosten sind nach dem Tarif der Deutschen Telekom berechnet, mit 0.12 DM je
Einheit. Den Tag Deiner Abrechnung stellst Du in der Tuer mit der Taste "k" ein.

Viele Gruesse
%ABSENDER%

--- %PROGID%
