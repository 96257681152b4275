<?xml version='1.0' encoding='utf-8'?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="it_IT">
<context>
    <name>CoreTexts</name>
    <message>
        <source>Estrusore 1</source>
        <translation>Extruder 1</translation>
    </message>
    <message>
        <source>Estrusore 2</source>
        <translation>Extruder 2</translation>
    </message>
    <message>
        <source>Colore 1</source>
        <translation>Colour 1</translation>
    </message>
    <message>
        <source>Colore 2</source>
        <translation>Colour 2</translation>
    </message>
    <message>
        <source>Colori di base</source>
        <translation>Base colours</translation>
    </message>
    <message>
        <source>Tutti i colori</source>
        <translation>All colours</translation>
    </message>
    <message>
        <source>Colori di base  -&gt;  (</source>
        <translation>Base colours  -&gt;  (</translation>
    </message>
    <message>
        <source>Colore %  -&gt;  (</source>
        <translation>Colour %  -&gt;  (</translation>
    </message>
    <message>
        <source>Intervallo di layer non valido per il gradiente: il layer iniziale e quello finale coincidono. Controllare i valori di "Da:" e "A:".</source>
        <translation>Invalid layer range for the gradient: the start and end layers coincide. Check the values of "From:" and "To:".</translation>
    </message>
    <message>
        <source>Il colore scelto non contiene alcun filamento (M, Y e C sono tutti 0): la stampante non può miscelarlo. Scegliere un colore con almeno un canale sopra 0.</source>
        <translation>The chosen colour holds no filament (M, Y and C are all 0): the printer cannot mix it. Choose a colour with at least one channel above 0.</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>File Gcode (*.gcode *.Gcode *.GCODE)</source>
        <translation>G-code files (*.gcode *.Gcode *.GCODE)</translation>
    </message>
    <message>
        <source>Piani di colore (*.json *.JSON)</source>
        <translation>Colour plans (*.json *.JSON)</translation>
    </message>
    <message>
        <source>Apri piano</source>
        <translation>Open plan</translation>
    </message>
    <message>
        <source>Continua senza salvare</source>
        <translation>Continue without saving</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>OutputDialog</name>
    <message>
        <source>Uscita</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>Estrusore di miscelazione</source>
        <translation>Mixing tool</translation>
    </message>
    <message>
        <source>Quota minima per canale</source>
        <translation>Minimum share per channel</translation>
    </message>
    <message>
        <source>Anticipo del cambio colore</source>
        <translation>Colour-change lead</translation>
    </message>
    <message>
        <source>Diametro del filamento</source>
        <translation>Filament diameter</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>senza marcatori</source>
        <translation>no markers</translation>
    </message>
    <message>
        <source>Errore sconosciuto</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>Il piano di colori ha modifiche non salvate, che andranno perse. Continuare?</source>
        <translation>The colour plan has unsaved changes, which will be lost. Continue?</translation>
    </message>
    <message>
        <source>CARICAMENTO FILE...</source>
        <translation>LOADING FILE...</translation>
    </message>
    <message>
        <source>Caricato %1 (%2)</source>
        <translation>Loaded %1 (%2)</translation>
    </message>
    <message>
        <source>SALVATAGGIO FILE...</source>
        <translation>SAVING FILE...</translation>
    </message>
    <message>
        <source>il colore per l'estrusore a miscelazione</source>
        <translation>colour for the mixing extruder</translation>
    </message>
    <message>
        <source>Tavolozza</source>
        <translation>Palette</translation>
    </message>
    <message>
        <source>Tutti i colori </source>
        <translation>All colours </translation>
    </message>
    <message>
        <source>Estrusore 1</source>
        <translation>Extruder 1</translation>
    </message>
    <message>
        <source>Estrusore 2</source>
        <translation>Extruder 2</translation>
    </message>
    <message>
        <source>Gradiente</source>
        <translation>Gradient</translation>
    </message>
    <message>
        <source>Estrusore</source>
        <translation>Extruder</translation>
    </message>
    <message>
        <source>Layer</source>
        <translation>Layer</translation>
    </message>
    <message>
        <source>Da</source>
        <translation>From</translation>
    </message>
    <message>
        <source>A</source>
        <translation>To</translation>
    </message>
    <message>
        <source>Da:</source>
        <translation>From:</translation>
    </message>
    <message>
        <source>A:</source>
        <translation>To:</translation>
    </message>
    <message>
        <source>Load Gcode</source>
        <translation>Load Gcode</translation>
    </message>
    <message>
        <source>Salva Gcode</source>
        <translation>Save Gcode</translation>
    </message>
    <message>
        <source>Lista Operazioni</source>
        <translation>Operations</translation>
    </message>
    <message>
        <source>Aggiungi</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Rimuovi</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Modifica</source>
        <translation>Modify</translation>
    </message>
    <message>
        <source>Svuota</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Sensibilità</source>
        <translation>Sensitivity</translation>
    </message>
    <message>
        <source>Vista standard</source>
        <translation>Standard view</translation>
    </message>
    <message>
        <source>Colori di base</source>
        <translation>Base colours</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>Carica Gcode…</source>
        <translation>Load Gcode…</translation>
    </message>
    <message>
        <source>Salva Gcode…</source>
        <translation>Save Gcode…</translation>
    </message>
    <message>
        <source>File recenti</source>
        <translation>Recent files</translation>
    </message>
    <message>
        <source>Apri piano…</source>
        <translation>Open plan…</translation>
    </message>
    <message>
        <source>Salva piano…</source>
        <translation>Save plan…</translation>
    </message>
    <message>
        <source>Uscita…</source>
        <translation>Output…</translation>
    </message>
    <message>
        <source>Esci</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>&amp;Modifica</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Ripeti</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>&amp;Aiuto</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Guida rapida</source>
        <translation>Quick help</translation>
    </message>
    <message>
        <source>Informazioni su Pigmenta</source>
        <translation>About Pigmenta</translation>
    </message>
    <message>
        <source>Scrivere un numero di layer</source>
        <translation>Type a layer number</translation>
    </message>
    <message>
        <source>Il layer deve essere tra 0 e %1</source>
        <translation>The layer must be between 0 and %1</translation>
    </message>
    <message>
        <source>Il layer iniziale (Da:) supera quello finale (A:)</source>
        <translation>The start layer (From:) is above the end layer (To:)</translation>
    </message>
    <message>
        <source>layer</source>
        <translation>layers</translation>
    </message>
    <message>
        <source>gradiente</source>
        <translation>gradient</translation>
    </message>
    <message>
        <source>tinta unita</source>
        <translation>solid</translation>
    </message>
    <message>
        <source>ATTENDI...</source>
        <translation>PLEASE WAIT...</translation>
    </message>
    <message>
        <source>Caricare prima un file Gcode, poi il piano.</source>
        <translation>Load a G-code file first, then the plan.</translation>
    </message>
    <message>
        <source>Apri piano</source>
        <translation>Open plan</translation>
    </message>
    <message>
        <source>Piano aperto da %1</source>
        <translation>Plan opened from %1</translation>
    </message>
    <message>
        <source>Piano salvato in %1</source>
        <translation>Plan saved to %1</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Carica Gcode&lt;/b&gt; (Ctrl+O) apre un file di Cura.&lt;/p&gt;&lt;p&gt;Scegliere i layer con le barre o con "Da:" e "A:", i colori dalle tavolozze (doppio clic) e premere &lt;b&gt;Aggiungi&lt;/b&gt;. Un clic su un elemento della lista lo riporta nell'editor per &lt;b&gt;Modifica&lt;/b&gt; o &lt;b&gt;Rimuovi&lt;/b&gt;.&lt;/p&gt;&lt;p&gt;Ctrl+Z annulla, Ctrl+Maiusc+Z ripete. &lt;b&gt;Salva Gcode&lt;/b&gt; (Ctrl+S) scrive il file con il piano; &lt;b&gt;Apri piano&lt;/b&gt; e &lt;b&gt;Salva piano&lt;/b&gt; usano lo stesso JSON della riga di comando. Si possono anche trascinare file .gcode e .json sulla finestra.&lt;/p&gt;&lt;p&gt;Trascinare con il tasto sinistro per ruotare la vista, la rotella per lo zoom.&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Load Gcode&lt;/b&gt; (Ctrl+O) opens a Cura file.&lt;/p&gt;&lt;p&gt;Choose the layers with the bars or with "From:" and "To:", the colours from the palettes (double click) and press &lt;b&gt;Add&lt;/b&gt;. A click on an item of the list brings it back into the editor for &lt;b&gt;Modify&lt;/b&gt; or &lt;b&gt;Remove&lt;/b&gt;.&lt;/p&gt;&lt;p&gt;Ctrl+Z undoes, Ctrl+Shift+Z redoes. &lt;b&gt;Save Gcode&lt;/b&gt; (Ctrl+S) writes the file with the plan; &lt;b&gt;Open plan&lt;/b&gt; and &lt;b&gt;Save plan&lt;/b&gt; use the same JSON as the command line. .gcode and .json files can also be dropped on the window.&lt;/p&gt;&lt;p&gt;Drag with the left button to turn the view, use the wheel to zoom.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Pigmenta&lt;/b&gt; %1&lt;/p&gt;&lt;p&gt;Piani di colore per stampanti 3D con ugello a miscelazione.&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Pigmenta&lt;/b&gt; %1&lt;/p&gt;&lt;p&gt;Colour plans for 3D printers with a mixing nozzle.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Il piano salvato nel file non si può leggere; il file è caricato con un piano vuoto.
%1</source>
        <translation>The plan saved in the file cannot be read; the file is loaded with an empty plan.
%1</translation>
    </message>
    <message numerus="yes">
        <source>Comandi di miscelazione non scritti da Pigmenta: %n, lasciati come sono (righe %1).</source>
        <translation>
            <numerusform>The file holds %n mixing command not written by Pigmenta, left as it is (line %1).</numerusform>
            <numerusform>The file holds %n mixing commands not written by Pigmenta, left as they are (lines %1).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Salvato in %1 (blocchi di colore: %n, firmware %2)</source>
        <translation>
            <numerusform>Saved to %1: %n colour block for %2</numerusform>
            <numerusform>Saved to %1: %n colour blocks for %2</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LayerControls</name>
    <message>
        <source>Layer mostrati</source>
        <translation>Layers shown</translation>
    </message>
    <message>
        <source>Attenua</source>
        <translation>Dim</translation>
    </message>
    <message>
        <source>Attenua i layer fuori dall&apos;intervallo</source>
        <translation>Dim the layers outside the range</translation>
    </message>
</context>
</TS>