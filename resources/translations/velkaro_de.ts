<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
    <context>
        <name>AboutDialog</name>
        <message>
            <source>Velkaro+</source>
            <translation>Velkaro+</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Version 3.1.0.0&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Version 3.1.0.0&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Copyright © 2026 the Velkaro+ developers. All rights reserved.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Copyright © 2026 die Entwickler von Velkaro+. Alle Rechte vorbehalten.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;&lt;a href="https://www.velkaro.example"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;www.velkaro.example&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;&lt;a href="https://www.velkaro.example"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;www.velkaro.example&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;&lt;a href="mailto:support@velkaro.example"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;support@velkaro.example&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;&lt;a href="mailto:support@velkaro.example"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;support@velkaro.example&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;We use the free &lt;a href="https://imagemagick.org"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;ImageMagick&lt;/span&gt;&lt;/a&gt; software library for this product&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Für dieses Produkt verwenden wir die freie Softwarebibliothek &lt;a href="https://imagemagick.org"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;ImageMagick&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>ImageMagick is copyright © 1999 ImageMagick Studio LLC, licensed under the ImageMagick License.</source>
            <translation>ImageMagick ist urheberrechtlich geschützt © 1999 ImageMagick Studio LLC, lizenziert unter der ImageMagick-Lizenz.</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Our software uses &lt;a href="https://www.dechifro.org/dcraw/"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;DCRAW&lt;/span&gt;&lt;/a&gt; raw photo decoder by Dave Coffin&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Unsere Software verwendet den RAW-Fotodecoder &lt;a href="https://www.dechifro.org/dcraw/"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;DCRAW&lt;/span&gt;&lt;/a&gt; von Dave Coffin&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>dcraw is copyright © 1997 Dave Coffin.</source>
            <translation>dcraw ist urheberrechtlich geschützt © 1997 Dave Coffin.</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;We &lt;a href="https://www.qt.io/download"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;downloaded&lt;/span&gt;&lt;/a&gt; and &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Wir &lt;a href="https://www.qt.io/download"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;luden&lt;/span&gt;&lt;/a&gt; und &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="#"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;installed&lt;/span&gt;&lt;/a&gt; &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="#"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;installierten&lt;/span&gt;&lt;/a&gt; &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>Qt is copyright © The Qt Company Ltd. and other contributors.</source>
            <translation>Qt ist urheberrechtlich geschützt © The Qt Company Ltd. und weitere Mitwirkende.</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;This product uses the &lt;a href="https://www.littlecms.com"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;Little CMS 2&lt;/span&gt;&lt;/a&gt; colour management engine by Marti Maria, under the MIT License&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Dieses Produkt verwendet die Farbmanagement-Engine &lt;a href="https://www.littlecms.com"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;Little CMS 2&lt;/span&gt;&lt;/a&gt; von Marti Maria unter der MIT-Lizenz&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="https://www.qt.io"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;Qt&lt;/span&gt;&lt;/a&gt; %1 cross-platform libraries under GNU LGPLv3&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="https://www.qt.io"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;Qt&lt;/span&gt;&lt;/a&gt; %1, plattformübergreifende Bibliotheken unter GNU LGPLv3&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
    </context>
    <context>
        <name>AdvancedSettings</name>
        <message>
            <source>LENS +</source>
            <translation>OBJEKTIV +</translation>
        </message>
        <message>
            <source>MOTION +</source>
            <translation>BEWEGUNG +</translation>
        </message>
        <message>
            <source>SPEED VS QUALITY</source>
            <translation>TEMPO VS. QUALITÄT</translation>
        </message>
        <message>
            <source>SPEED</source>
            <translation>TEMPO</translation>
        </message>
        <message>
            <source>QUALITY</source>
            <translation>QUALITÄT</translation>
        </message>
        <message>
            <source>QUALITY+</source>
            <translation>QUALITÄT+</translation>
        </message>
        <message>
            <source>CAMERA SHAKE INTENSITY</source>
            <translation>VERWACKLUNGSSTÄRKE</translation>
        </message>
        <message>
            <source>MICRO</source>
            <translation>MIKRO</translation>
        </message>
        <message>
            <source>MEDIUM</source>
            <translation>MITTEL</translation>
        </message>
        <message>
            <source>LARGE</source>
            <translation>GROSS</translation>
        </message>
        <message>
            <source>CHROMATIC ABERRATIONS</source>
            <translation>CHROMATISCHE ABERRATIONEN</translation>
        </message>
        <message>
            <source>RENDERING</source>
            <translation>DARSTELLUNG</translation>
        </message>
        <message>
            <source>DETAILS</source>
            <translation>DETAILS</translation>
        </message>
        <message>
            <source>CONTRAST</source>
            <translation>KONTRAST</translation>
        </message>
        <message>
            <source>DENOISE</source>
            <translation>ENTRAUSCHEN</translation>
        </message>
        <message>
            <source>RESET</source>
            <translation>ZURÜCKSETZEN</translation>
        </message>
        <message>
            <source>SAVE SETTINGS</source>
            <translation>EINSTELLUNGEN SPEICHERN</translation>
        </message>
        <message>
            <source>OPTICAL ABERRATIONS</source>
            <translation>OPTISCHE ABERRATIONEN</translation>
        </message>
        <message>
            <source>NORMAL</source>
            <translation>NORMAL</translation>
        </message>
        <message>
            <source>STRONG</source>
            <translation>STARK</translation>
        </message>
    </context>
    <context>
        <name>Application</name>
        <message>
            <source>Unknown error occurred</source>
            <translation>Unbekannter Fehler aufgetreten</translation>
        </message>
    </context>
    <context>
        <name>BackendAdapter</name>
        <message>
            <source>Error</source>
            <translation>Fehler</translation>
        </message>
        <message>
            <source>Unsupported blur size level %1</source>
            <translation>Nicht unterstützte Unschärfestufe %1</translation>
        </message>
        <message>
            <source>doCorrect is false</source>
            <translation>Die Korrektur ist ausgeschaltet (doCorrect ist falsch)</translation>
        </message>
    </context>
    <context>
        <name>BaseToolsMenu</name>
        <message>
            <source>MENU</source>
            <translation>MENÜ</translation>
        </message>
        <message>
            <source>Update</source>
            <translation>Aktualisieren</translation>
        </message>
        <message>
            <source>Handbook</source>
            <translation>Handbuch</translation>
        </message>
        <message>
            <source>Participate in Opticount</source>
            <translation>An Opticount teilnehmen</translation>
        </message>
        <message>
            <source>Do not use GPU</source>
            <translation>GPU nicht verwenden</translation>
        </message>
        <message>
            <source>Use GPU</source>
            <translation>GPU verwenden</translation>
        </message>
    </context>
    <context>
        <name>BatchProcessingErrorsModel</name>
        <message>
            <source>NAME</source>
            <translation>NAME</translation>
        </message>
        <message>
            <source>ERROR</source>
            <translation>FEHLER</translation>
        </message>
    </context>
    <context>
        <name>BatchProcessingStatusDialog</name>
        <message>
            <source>Error Screen</source>
            <translation>Fehlerübersicht</translation>
        </message>
        <message>
            <source>TextLabel</source>
            <translation>TextLabel</translation>
        </message>
        <message>
            <source>ERROR</source>
            <translation>FEHLER</translation>
        </message>
        <message>
            <source>The following image(s) could not be processed:</source>
            <translation>Die folgenden Bilder konnten nicht verarbeitet werden:</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>We have successfully processed '%1' of '%2' images.</source>
            <translation>'%1' von '%2' Bildern wurden erfolgreich verarbeitet.</translation>
        </message>
    </context>
    <context>
        <name>BatchView</name>
        <message>
            <source>DROP PHOTOS (TIFF, JPEG, PNG, BMP, RAW)</source>
            <translation>FOTOS HIERHER ZIEHEN (TIFF, JPEG, PNG, BMP, RAW)</translation>
        </message>
        <message>
            <source>SELECT PHOTOS</source>
            <translation>FOTOS AUSWÄHLEN</translation>
        </message>
        <message>
            <source>Select photos</source>
            <translation>Fotos auswählen</translation>
        </message>
    </context>
    <context>
        <name>ClosingDialog</name>
        <message>
            <source>Velkaro+</source>
            <translation>Velkaro+</translation>
        </message>
        <message>
            <source>Please wait... Application is closing...</source>
            <translation>Bitte warten... Die Anwendung wird beendet...</translation>
        </message>
    </context>
    <context>
        <name>ErrorStatus</name>
        <message>
            <source>Error</source>
            <translation>Fehler</translation>
        </message>
    </context>
    <context>
        <name>ICCApplyingDialog</name>
        <message>
            <source>Velkaro+</source>
            <translation>Velkaro+</translation>
        </message>
        <message>
            <source>Please wait... Application is closing...</source>
            <translation>Bitte warten... Die Anwendung wird geschlossen...</translation>
        </message>
    </context>
    <context>
        <name>IOLoader</name>
        <message>
            <source>Error</source>
            <translation>Fehler</translation>
        </message>
        <message>
            <source>Image file %1 doesn't exist.</source>
            <translation>Die Bilddatei %1 existiert nicht.</translation>
        </message>
        <message>
            <source>%1 image format is not supported.</source>
            <translation>Das Bildformat %1 wird nicht unterstützt.</translation>
        </message>
        <message>
            <source>RAW files cannot be exported directly from external applications to velkaro+. To edit RAW files with velkaro+, please use the Standalone version. To export from an external software, convert the file to TIF, PNG or JPG (ideal: 16-bit TIF).</source>
            <translation>RAW-Dateien können nicht direkt aus externen Anwendungen nach velkaro+ exportiert werden. Um RAW-Dateien mit velkaro+ zu bearbeiten, verwenden Sie bitte die Standalone-Version. Um aus einer externen Software zu exportieren, konvertieren Sie die Datei in TIF, PNG oder JPG (ideal: 16-Bit-TIF).</translation>
        </message>
        <message>
            <source>Only 3-channel images are supported. Please set color mode to sRGB/ProPhotoRGB/AdobeRGB instead of grayscale. '%1' will be skipped.</source>
            <translation>Nur Bilder mit 3 Kanälen werden unterstützt. Bitte stellen Sie den Farbmodus auf sRGB/ProPhotoRGB/AdobeRGB statt Graustufen. '%1' wird übersprungen.</translation>
        </message>
        <message>
            <source>Image is too large</source>
            <translation>Das Bild ist zu groß</translation>
        </message>
        <message>
            <source>Image file %1 is incomplete or damaged.</source>
            <translation>Die Bilddatei %1 ist unvollständig oder beschädigt.</translation>
        </message>
        <message>
            <source>No image was loaded from %1</source>
            <translation>Aus %1 wurde kein Bild geladen</translation>
        </message>
        <message>
            <source>Unsupported image depth</source>
            <translation>Nicht unterstützte Farbtiefe</translation>
        </message>
    </context>
    <context>
        <name>ImageLoader</name>
        <message>
            <source>Unknown error occurred</source>
            <translation>Unbekannter Fehler aufgetreten</translation>
        </message>
    </context>
    <context>
        <name>ImageProcessor</name>
        <message>
            <source>Unknown error occurred</source>
            <translation>Unbekannter Fehler aufgetreten</translation>
        </message>
    </context>
    <context>
        <name>ImageToQImage</name>
        <message>
            <source>Unable to scale image</source>
            <translation>Das Bild kann nicht skaliert werden</translation>
        </message>
    </context>
    <context>
        <name>InfoDialog</name>
        <message>
            <source>Velkaro+</source>
            <translation>Velkaro+</translation>
        </message>
        <message>
            <source>Message</source>
            <translation>Nachricht</translation>
        </message>
        <message>
            <source>Do not show this message again</source>
            <translation>Diese Meldung nicht mehr anzeigen</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
    </context>
    <context>
        <name>InputDialog</name>
        <message>
            <source>Velkaro+</source>
            <translation>Velkaro+</translation>
        </message>
        <message>
            <source>Please enter new project name</source>
            <translation>Bitte geben Sie einen Namen für das neue Projekt ein</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Project '%1' already exists. Please enter another project name.</source>
            <translation>Das Projekt '%1' existiert bereits. Bitte geben Sie einen anderen Projektnamen ein.</translation>
        </message>
    </context>
    <context>
        <name>LoadingController</name>
        <message>
            <source>Image '%1' is already added. Loading will be stopped. Please, rename image and try again</source>
            <translation>Das Bild '%1' wurde bereits hinzugefügt. Das Laden wird angehalten. Bitte benennen Sie das Bild um und versuchen Sie es erneut</translation>
        </message>
    </context>
    <context>
        <name>LoadingInputProxy</name>
        <message>
            <source>Critical error</source>
            <translation>Kritischer Fehler</translation>
        </message>
        <message>
            <source>No active image loader is set</source>
            <translation>Es ist kein aktiver Bildlader gesetzt</translation>
        </message>
        <message>
            <source>Requested image loader is not initialized</source>
            <translation>Der angeforderte Bildlader ist nicht initialisiert</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>5%</source>
            <translation>5%</translation>
        </message>
        <message>
            <source>10%</source>
            <translation>10%</translation>
        </message>
        <message>
            <source>25%</source>
            <translation>25%</translation>
        </message>
        <message>
            <source>50%</source>
            <translation>50%</translation>
        </message>
        <message>
            <source>75%</source>
            <translation>75%</translation>
        </message>
        <message>
            <source>100%</source>
            <translation>100%</translation>
        </message>
        <message>
            <source>125%</source>
            <translation>125%</translation>
        </message>
        <message>
            <source>150%</source>
            <translation>150%</translation>
        </message>
        <message>
            <source>200%</source>
            <translation>200%</translation>
        </message>
        <message>
            <source>400%</source>
            <translation>400%</translation>
        </message>
        <message>
            <source>1:1</source>
            <translation>1:1</translation>
        </message>
        <message>
            <source>CANCEL</source>
            <translation>ABBRECHEN</translation>
        </message>
        <message>
            <source>CLOSE</source>
            <translation>SCHLIESSEN</translation>
        </message>
        <message>
            <source>FIT</source>
            <translation>EINPASSEN</translation>
        </message>
        <message>
            <source>GPU</source>
            <translation>GPU</translation>
        </message>
        <message>
            <source>MENU</source>
            <translation>MENÜ</translation>
        </message>
        <message>
            <source>NAVIGATOR</source>
            <translation>NAVIGATOR</translation>
        </message>
        <message>
            <source>PREVIEW</source>
            <translation>VORSCHAU</translation>
        </message>
        <message>
            <source>PROCESS</source>
            <translation>VERARBEITEN</translation>
        </message>
        <message>
            <source>PROJECTS</source>
            <translation>PROJEKTE</translation>
        </message>
        <message>
            <source>RAM</source>
            <translation>RAM</translation>
        </message>
        <message>
            <source>SAVE</source>
            <translation>SPEICHERN</translation>
        </message>
        <message>
            <source>Velkaro+</source>
            <translation>Velkaro+</translation>
        </message>
        <message>
            <source>You have unsaved changes. Do you want to save changes?</source>
            <translation>Sie haben ungespeicherte Änderungen. Möchten Sie die Änderungen speichern?</translation>
        </message>
        <message>
            <source>SHOW RESULTS</source>
            <translation>ERGEBNISSE ZEIGEN</translation>
        </message>
        <message>
            <source>SAVE TO:</source>
            <translation>SPEICHERN IN:</translation>
        </message>
        <message>
            <source>BACK</source>
            <translation>ZURÜCK</translation>
        </message>
    </context>
    <context>
        <name>ParticipateDialog</name>
        <message>
            <source>Opticount - Open Science Project</source>
            <translation>Opticount - Open-Science-Projekt</translation>
        </message>
        <message>
            <source>OPTICOUNT - OPEN SCIENCE PROJECT</source>
            <translation>OPTICOUNT - OPEN-SCIENCE-PROJEKT</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The team behind velkaro+ launched the first Open Science project to gather information about the optical characteristics of lenses in &amp;quot;real life situations&amp;quot;. We hope we will then be able to tell you &amp;quot;how good lenses really are outside the lab&amp;quot;. The Opticount project does not gather any personal information, meta information capable of identifying you or image content.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Das Team hinter velkaro+ hat das erste Open-Science-Projekt gestartet, das Informationen über die optischen Eigenschaften von Objektiven in &amp;quot;realen Situationen&amp;quot; sammelt. Wir hoffen, Ihnen dann sagen zu können, &amp;quot;wie gut Objektive außerhalb des Labors wirklich sind&amp;quot;. Das Opticount-Projekt sammelt keine persönlichen Informationen, keine Metainformationen, die Sie identifizieren könnten, und keine Bildinhalte.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;I would like to participate in &amp;quot;Opticount&amp;quot; and read and understood the Terms. I can stop participation at any moment.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Ich möchte an &amp;quot;Opticount&amp;quot; teilnehmen und habe die Bedingungen gelesen und verstanden. Ich kann die Teilnahme jederzeit beenden.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>MORE INFO</source>
            <translation>MEHR INFOS</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
    </context>
    <context>
        <name>Paths</name>
        <message>
            <source>Manual_velkaroplus_EN.pdf</source>
            <translation>Manual_velkaroplus_DE.pdf</translation>
        </message>
        <message>
            <source>Error</source>
            <translation>Fehler</translation>
        </message>
        <message>
            <source>There is no folder for user data: neither APPDATA nor HOME names one.</source>
            <translation>Es gibt keinen Ordner für Benutzerdaten: weder APPDATA noch HOME nennt einen.</translation>
        </message>
        <message>
            <source>Could not create '%1' folder.</source>
            <translation>Der Ordner '%1' konnte nicht erstellt werden.</translation>
        </message>
    </context>
    <context>
        <name>PhotoshopImageToolBase</name>
        <message>
            <source>Error</source>
            <translation>Fehler</translation>
        </message>
        <message>
            <source>Can't read image data from Photoshop.</source>
            <translation>Die Bilddaten können nicht aus Photoshop gelesen werden.</translation>
        </message>
        <message>
            <source>Can't write image to Photoshop data.</source>
            <translation>Das Bild kann nicht in die Photoshop-Daten geschrieben werden.</translation>
        </message>
        <message>
            <source>This image mode is not supported.</source>
            <translation>Dieser Bildmodus wird nicht unterstützt.</translation>
        </message>
    </context>
    <context>
        <name>ProcessingController</name>
        <message>
            <source>No changes to save.</source>
            <translation>Keine Änderungen zu speichern.</translation>
        </message>
        <message>
            <source>%1 was not saved because of writing permissions. Please, change the destination path.</source>
            <translation>%1 wurde wegen fehlender Schreibrechte nicht gespeichert. Bitte ändern Sie den Zielpfad.</translation>
        </message>
        <message>
            <source>File '%1' was not saved according to writing permissions.</source>
            <translation>Die Datei '%1' wurde wegen fehlender Schreibrechte nicht gespeichert.</translation>
        </message>
    </context>
    <context>
        <name>ProcessingFinishedDialog</name>
        <message>
            <source>Velkaro+</source>
            <translation>Velkaro+</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>OPEN PROJECT FOLDER</source>
            <translation>PROJEKTORDNER ÖFFNEN</translation>
        </message>
        <message>
            <source>Image processing completed. Images were saved to project folder</source>
            <translation>Die Bildverarbeitung ist abgeschlossen. Die Bilder wurden im Projektordner gespeichert</translation>
        </message>
        <message>
            <source>Image was saved to project folder</source>
            <translation>Das Bild wurde im Projektordner gespeichert</translation>
        </message>
    </context>
    <context>
        <name>ProcessingImage</name>
        <message>
            <source>Cannot crop the image: it has %1 channels, not 3.</source>
            <translation>Das Bild kann nicht beschnitten werden: es hat %1 Kanäle, nicht 3.</translation>
        </message>
        <message>
            <source>Cannot crop the image: the rectangle from (%1, %2) to (%3, %4) reaches past its %5 x %6 pixels.</source>
            <translation>Das Bild kann nicht beschnitten werden: das Rechteck von (%1, %2) bis (%3, %4) reicht über seine %5 x %6 Pixel hinaus.</translation>
        </message>
        <message>
            <source>Cannot paste into the image: it has %1 channels, not 3.</source>
            <translation>Einfügen in das Bild nicht möglich: es hat %1 Kanäle, nicht 3.</translation>
        </message>
        <message>
            <source>Cannot paste into the image: the patch has %1 channels, not 3.</source>
            <translation>Einfügen in das Bild nicht möglich: das Stück hat %1 Kanäle, nicht 3.</translation>
        </message>
        <message>
            <source>Cannot paste into the image: the patch has another sample depth.</source>
            <translation>Einfügen in das Bild nicht möglich: das Stück hat eine andere Abtasttiefe.</translation>
        </message>
        <message>
            <source>Cannot paste into the image: the patch of %1 x %2 pixels at (%3, %4) reaches past its %5 x %6 pixels.</source>
            <translation>Einfügen in das Bild nicht möglich: das Stück von %1 x %2 Pixeln bei (%3, %4) reicht über seine %5 x %6 Pixel hinaus.</translation>
        </message>
    </context>
    <context>
        <name>ProcessingInputProxy</name>
        <message>
            <source>Critical error</source>
            <translation>Kritischer Fehler</translation>
        </message>
        <message>
            <source>No active image loader is set</source>
            <translation>Es ist kein aktiver Bildlader gesetzt</translation>
        </message>
        <message>
            <source>Requested image loader is not initialized</source>
            <translation>Der angeforderte Bildlader ist nicht initialisiert</translation>
        </message>
    </context>
    <context>
        <name>ProcessingOutputProxy</name>
        <message>
            <source>Critical error</source>
            <translation>Kritischer Fehler</translation>
        </message>
        <message>
            <source>No active image saver is set</source>
            <translation>Es ist kein aktiver Bildspeicherer gesetzt</translation>
        </message>
        <message>
            <source>Requested image saver is not initialized</source>
            <translation>Der angeforderte Bildspeicherer ist nicht initialisiert</translation>
        </message>
    </context>
    <context>
        <name>ProjectManager</name>
        <message>
            <source>Project '%1' could not be removed.</source>
            <translation>Das Projekt '%1' konnte nicht entfernt werden.</translation>
        </message>
        <message>
            <source>Project '%1' removed successfully.</source>
            <translation>Das Projekt '%1' wurde erfolgreich entfernt.</translation>
        </message>
        <message>
            <source>Project '%1' could not be removed. Project folder may be not empty.</source>
            <translation>Das Projekt '%1' konnte nicht entfernt werden. Der Projektordner ist möglicherweise nicht leer.</translation>
        </message>
    </context>
    <context>
        <name>ProjectSavingDialog</name>
        <message>
            <source>Velkaro+</source>
            <translation>Velkaro+</translation>
        </message>
        <message>
            <source>Please wait... Project is saving...</source>
            <translation>Bitte warten... Das Projekt wird gespeichert...</translation>
        </message>
    </context>
    <context>
        <name>ProjectsModel</name>
        <message>
            <source>CREATE NEW PROJECT</source>
            <translation>NEUES PROJEKT ERSTELLEN</translation>
        </message>
        <message>
            <source>Please enter a valid project name.</source>
            <translation>Bitte geben Sie einen gültigen Projektnamen ein.</translation>
        </message>
        <message>
            <source>Project '%1' already exists. Please enter another project name.</source>
            <translation>Das Projekt '%1' existiert bereits. Bitte geben Sie einen anderen Projektnamen ein.</translation>
        </message>
        <message>
            <source>Invalid project name '%1'. Please enter another project name.</source>
            <translation>Ungültiger Projektname '%1'. Bitte geben Sie einen anderen Projektnamen ein.</translation>
        </message>
    </context>
    <context>
        <name>PsfKernelHelper</name>
        <message>
            <source>Error</source>
            <translation>Fehler</translation>
        </message>
        <message>
            <source>Only 1-channel and 3-channel kernels are supported</source>
            <translation>Nur Kerne mit 1 oder 3 Kanälen werden unterstützt</translation>
        </message>
        <message>
            <source>Can't find Kernel for Blur Size %1</source>
            <translation>Kein Kern für die Unschärfegröße %1 gefunden</translation>
        </message>
    </context>
    <context>
        <name>QObject</name>
        <message>
            <source>Less than %1GB of free RAM. Please close programs you do not need.</source>
            <translation>Weniger als %1 GB freier Arbeitsspeicher. Bitte schließen Sie Programme, die Sie nicht benötigen.</translation>
        </message>
        <message>
            <source>Not sufficient GPU RAM</source>
            <translation>Nicht genügend GPU-Speicher</translation>
        </message>
        <message>
            <source>Only NVIDIA GPUs of compute capability 7.5 and higher are supported</source>
            <translation>Nur NVIDIA-GPUs mit Compute Capability 7.5 und höher werden unterstützt</translation>
        </message>
        <message>
            <source>Please update GPU driver and restart the application so velkaro+ can use your GPU</source>
            <translation>Bitte aktualisieren Sie den GPU-Treiber und starten Sie die Anwendung neu, damit velkaro+ Ihre GPU nutzen kann</translation>
        </message>
    </context>
    <context>
        <name>QPlatformTheme</name>
        <message>
            <source>&amp;Yes</source>
            <translation>&amp;Ja</translation>
        </message>
        <message>
            <source>&amp;No</source>
            <translation>&amp;Nein</translation>
        </message>
    </context>
    <context>
        <name>QuestionDialog</name>
        <message>
            <source>Velkaro+</source>
            <translation>Velkaro+</translation>
        </message>
        <message>
            <source>Message</source>
            <translation>Nachricht</translation>
        </message>
    </context>
    <context>
        <name>ResultFiles</name>
        <message>
            <source>Error</source>
            <translation>Fehler</translation>
        </message>
        <message>
            <source>Could not create '%1' folder.</source>
            <translation>Der Ordner '%1' konnte nicht erstellt werden.</translation>
        </message>
    </context>
    <context>
        <name>ThreadStatusHandler</name>
        <message>
            <source>Image processing had failed. The result image is empty.</source>
            <translation>Die Bildverarbeitung ist fehlgeschlagen. Das Ergebnisbild ist leer.</translation>
        </message>
    </context>
    <context>
        <name>ToolsMenu</name>
        <message>
            <source>About</source>
            <translation>Über</translation>
        </message>
    </context>
    <context>
        <name>Transmitter</name>
        <message>
            <source>Camera shake reduction in progress...</source>
            <translation>Verringerung der Verwacklung läuft...</translation>
        </message>
    </context>
    <context>
        <name>VelkaroFilter</name>
        <message>
            <source>Only 8, 16 and 32 bits per channel images are supported.</source>
            <translation>Es werden nur Bilder mit 8, 16 und 32 Bit pro Kanal unterstützt.</translation>
        </message>
    </context>
    <context>
        <name>UIBuilder</name>
        <message>
            <source>Select destination folder</source>
            <translation>Zielordner wählen</translation>
        </message>
    </context>
</TS>
