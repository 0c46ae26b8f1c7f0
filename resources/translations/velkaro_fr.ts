<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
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
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Copyright © 2026 les développeurs de Velkaro+. Tous droits réservés.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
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
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Nous utilisons la bibliothèque logicielle libre &lt;a href="https://imagemagick.org"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;ImageMagick&lt;/span&gt;&lt;/a&gt; pour ce produit&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>ImageMagick is copyright © 1999 ImageMagick Studio LLC, licensed under the ImageMagick License.</source>
            <translation>ImageMagick est sous copyright © 1999 ImageMagick Studio LLC, distribué sous la licence ImageMagick.</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Our software uses &lt;a href="https://www.dechifro.org/dcraw/"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;DCRAW&lt;/span&gt;&lt;/a&gt; raw photo decoder by Dave Coffin&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Notre logiciel utilise le décodeur de photos RAW &lt;a href="https://www.dechifro.org/dcraw/"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;DCRAW&lt;/span&gt;&lt;/a&gt; de Dave Coffin&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>dcraw is copyright © 1997 Dave Coffin.</source>
            <translation>dcraw est sous copyright © 1997 Dave Coffin.</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;We &lt;a href="https://www.qt.io/download"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;downloaded&lt;/span&gt;&lt;/a&gt; and &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Nous avons &lt;a href="https://www.qt.io/download"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;téléchargé&lt;/span&gt;&lt;/a&gt; et &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="#"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;installed&lt;/span&gt;&lt;/a&gt; &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="#"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;installé&lt;/span&gt;&lt;/a&gt; &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>Qt is copyright © The Qt Company Ltd. and other contributors.</source>
            <translation>Qt est sous copyright © The Qt Company Ltd. et d'autres contributeurs.</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;This product uses the &lt;a href="https://www.littlecms.com"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;Little CMS 2&lt;/span&gt;&lt;/a&gt; colour management engine by Marti Maria, under the MIT License&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p align="center"&gt;Ce produit utilise le moteur de gestion des couleurs &lt;a href="https://www.littlecms.com"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;Little CMS 2&lt;/span&gt;&lt;/a&gt; de Marti Maria, sous licence MIT&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="https://www.qt.io"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;Qt&lt;/span&gt;&lt;/a&gt; %1 cross-platform libraries under GNU LGPLv3&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;les bibliothèques multiplateformes &lt;a href="https://www.qt.io"&gt;&lt;span style=" text-decoration: underline; color:#ffffff;"&gt;Qt&lt;/span&gt;&lt;/a&gt; %1 sous GNU LGPLv3&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
    </context>
    <context>
        <name>AdvancedSettings</name>
        <message>
            <source>LENS +</source>
            <translation>OBJECTIF +</translation>
        </message>
        <message>
            <source>MOTION +</source>
            <translation>MOUVEMENT +</translation>
        </message>
        <message>
            <source>SPEED VS QUALITY</source>
            <translation>VITESSE OU QUALITÉ</translation>
        </message>
        <message>
            <source>SPEED</source>
            <translation>VITESSE</translation>
        </message>
        <message>
            <source>QUALITY</source>
            <translation>QUALITÉ</translation>
        </message>
        <message>
            <source>QUALITY+</source>
            <translation>QUALITÉ+</translation>
        </message>
        <message>
            <source>CAMERA SHAKE INTENSITY</source>
            <translation>INTENSITÉ DU BOUGÉ</translation>
        </message>
        <message>
            <source>MICRO</source>
            <translation>MICRO</translation>
        </message>
        <message>
            <source>MEDIUM</source>
            <translation>MOYEN</translation>
        </message>
        <message>
            <source>LARGE</source>
            <translation>GRAND</translation>
        </message>
        <message>
            <source>CHROMATIC ABERRATIONS</source>
            <translation>ABERRATIONS CHROMATIQUES</translation>
        </message>
        <message>
            <source>RENDERING</source>
            <translation>RENDU</translation>
        </message>
        <message>
            <source>DETAILS</source>
            <translation>DÉTAILS</translation>
        </message>
        <message>
            <source>CONTRAST</source>
            <translation>CONTRASTE</translation>
        </message>
        <message>
            <source>DENOISE</source>
            <translation>DÉBRUITER</translation>
        </message>
        <message>
            <source>RESET</source>
            <translation>RÉINITIALISER</translation>
        </message>
        <message>
            <source>SAVE SETTINGS</source>
            <translation>ENREGISTRER LES RÉGLAGES</translation>
        </message>
        <message>
            <source>OPTICAL ABERRATIONS</source>
            <translation>ABERRATIONS OPTIQUES</translation>
        </message>
        <message>
            <source>NORMAL</source>
            <translation>NORMAL</translation>
        </message>
        <message>
            <source>STRONG</source>
            <translation>FORT</translation>
        </message>
    </context>
    <context>
        <name>Application</name>
        <message>
            <source>Unknown error occurred</source>
            <translation>Une erreur inconnue s'est produite</translation>
        </message>
    </context>
    <context>
        <name>BackendAdapter</name>
        <message>
            <source>Error</source>
            <translation>Erreur</translation>
        </message>
        <message>
            <source>Unsupported blur size level %1</source>
            <translation>Niveau de flou non pris en charge : %1</translation>
        </message>
        <message>
            <source>doCorrect is false</source>
            <translation>La correction est désactivée (doCorrect est faux)</translation>
        </message>
    </context>
    <context>
        <name>BaseToolsMenu</name>
        <message>
            <source>MENU</source>
            <translation>MENU</translation>
        </message>
        <message>
            <source>Update</source>
            <translation>Mettre à jour</translation>
        </message>
        <message>
            <source>Handbook</source>
            <translation>Manuel</translation>
        </message>
        <message>
            <source>Participate in Opticount</source>
            <translation>Participer à Opticount</translation>
        </message>
        <message>
            <source>Do not use GPU</source>
            <translation>Ne pas utiliser le GPU</translation>
        </message>
        <message>
            <source>Use GPU</source>
            <translation>Utiliser le GPU</translation>
        </message>
    </context>
    <context>
        <name>BatchProcessingErrorsModel</name>
        <message>
            <source>NAME</source>
            <translation>NOM</translation>
        </message>
        <message>
            <source>ERROR</source>
            <translation>ERREUR</translation>
        </message>
    </context>
    <context>
        <name>BatchProcessingStatusDialog</name>
        <message>
            <source>Error Screen</source>
            <translation>Écran d'erreurs</translation>
        </message>
        <message>
            <source>TextLabel</source>
            <translation>TextLabel</translation>
        </message>
        <message>
            <source>ERROR</source>
            <translation>ERREUR</translation>
        </message>
        <message>
            <source>The following image(s) could not be processed:</source>
            <translation>Les images suivantes n'ont pas pu être traitées :</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>We have successfully processed '%1' of '%2' images.</source>
            <translation>'%1' images sur '%2' ont été traitées avec succès.</translation>
        </message>
    </context>
    <context>
        <name>BatchView</name>
        <message>
            <source>DROP PHOTOS (TIFF, JPEG, PNG, BMP, RAW)</source>
            <translation>DÉPOSEZ VOS PHOTOS (TIFF, JPEG, PNG, BMP, RAW)</translation>
        </message>
        <message>
            <source>SELECT PHOTOS</source>
            <translation>SÉLECTIONNER DES PHOTOS</translation>
        </message>
        <message>
            <source>Select photos</source>
            <translation>Sélectionner des photos</translation>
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
            <translation>Veuillez patienter... L'application se ferme...</translation>
        </message>
    </context>
    <context>
        <name>ErrorStatus</name>
        <message>
            <source>Error</source>
            <translation>Erreur</translation>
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
            <translation>Veuillez patienter... L'application se ferme...</translation>
        </message>
    </context>
    <context>
        <name>IOLoader</name>
        <message>
            <source>Error</source>
            <translation>Erreur</translation>
        </message>
        <message>
            <source>Image file %1 doesn't exist.</source>
            <translation>Le fichier image %1 n'existe pas.</translation>
        </message>
        <message>
            <source>%1 image format is not supported.</source>
            <translation>Le format d'image %1 n'est pas pris en charge.</translation>
        </message>
        <message>
            <source>RAW files cannot be exported directly from external applications to velkaro+. To edit RAW files with velkaro+, please use the Standalone version. To export from an external software, convert the file to TIF, PNG or JPG (ideal: 16-bit TIF).</source>
            <translation>Les fichiers RAW ne peuvent pas être exportés directement depuis des applications externes vers velkaro+. Pour modifier des fichiers RAW avec velkaro+, veuillez utiliser la version autonome. Pour exporter depuis un logiciel externe, convertissez le fichier en TIF, PNG ou JPG (idéal : TIF 16 bits).</translation>
        </message>
        <message>
            <source>Only 3-channel images are supported. Please set color mode to sRGB/ProPhotoRGB/AdobeRGB instead of grayscale. '%1' will be skipped.</source>
            <translation>Seules les images à 3 canaux sont prises en charge. Veuillez choisir le mode couleur sRGB/ProPhotoRGB/AdobeRGB au lieu de niveaux de gris. '%1' sera ignorée.</translation>
        </message>
        <message>
            <source>Image is too large</source>
            <translation>L'image est trop grande</translation>
        </message>
        <message>
            <source>Image file %1 is incomplete or damaged.</source>
            <translation>Le fichier image %1 est incomplet ou endommagé.</translation>
        </message>
        <message>
            <source>No image was loaded from %1</source>
            <translation>Aucune image n'a été chargée depuis %1</translation>
        </message>
        <message>
            <source>Unsupported image depth</source>
            <translation>Profondeur d'image non prise en charge</translation>
        </message>
    </context>
    <context>
        <name>ImageLoader</name>
        <message>
            <source>Unknown error occurred</source>
            <translation>Une erreur inconnue s'est produite</translation>
        </message>
    </context>
    <context>
        <name>ImageProcessor</name>
        <message>
            <source>Unknown error occurred</source>
            <translation>Une erreur inconnue s'est produite</translation>
        </message>
    </context>
    <context>
        <name>ImageToQImage</name>
        <message>
            <source>Unable to scale image</source>
            <translation>Impossible de mettre l'image à l'échelle</translation>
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
            <translation>Message</translation>
        </message>
        <message>
            <source>Do not show this message again</source>
            <translation>Ne plus afficher ce message</translation>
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
            <translation>Veuillez saisir le nom du nouveau projet</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Project '%1' already exists. Please enter another project name.</source>
            <translation>Le projet '%1' existe déjà. Veuillez saisir un autre nom de projet.</translation>
        </message>
    </context>
    <context>
        <name>LoadingController</name>
        <message>
            <source>Image '%1' is already added. Loading will be stopped. Please, rename image and try again</source>
            <translation>L'image '%1' est déjà ajoutée. Le chargement va être arrêté. Veuillez renommer l'image et réessayer</translation>
        </message>
    </context>
    <context>
        <name>LoadingInputProxy</name>
        <message>
            <source>Critical error</source>
            <translation>Erreur critique</translation>
        </message>
        <message>
            <source>No active image loader is set</source>
            <translation>Aucun chargeur d'images actif n'est défini</translation>
        </message>
        <message>
            <source>Requested image loader is not initialized</source>
            <translation>Le chargeur d'images demandé n'est pas initialisé</translation>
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
            <translation>ANNULER</translation>
        </message>
        <message>
            <source>CLOSE</source>
            <translation>FERMER</translation>
        </message>
        <message>
            <source>FIT</source>
            <translation>AJUSTER</translation>
        </message>
        <message>
            <source>GPU</source>
            <translation>GPU</translation>
        </message>
        <message>
            <source>MENU</source>
            <translation>MENU</translation>
        </message>
        <message>
            <source>NAVIGATOR</source>
            <translation>NAVIGATEUR</translation>
        </message>
        <message>
            <source>PREVIEW</source>
            <translation>APERÇU</translation>
        </message>
        <message>
            <source>PROCESS</source>
            <translation>TRAITER</translation>
        </message>
        <message>
            <source>PROJECTS</source>
            <translation>PROJETS</translation>
        </message>
        <message>
            <source>RAM</source>
            <translation>RAM</translation>
        </message>
        <message>
            <source>SAVE</source>
            <translation>ENREGISTRER</translation>
        </message>
        <message>
            <source>Velkaro+</source>
            <translation>Velkaro+</translation>
        </message>
        <message>
            <source>You have unsaved changes. Do you want to save changes?</source>
            <translation>Vous avez des modifications non enregistrées. Voulez-vous les enregistrer ?</translation>
        </message>
        <message>
            <source>SHOW RESULTS</source>
            <translation>AFFICHER LES RÉSULTATS</translation>
        </message>
        <message>
            <source>SAVE TO:</source>
            <translation>ENREGISTRER DANS :</translation>
        </message>
        <message>
            <source>BACK</source>
            <translation>RETOUR</translation>
        </message>
    </context>
    <context>
        <name>ParticipateDialog</name>
        <message>
            <source>Opticount - Open Science Project</source>
            <translation>Opticount - Projet de science ouverte</translation>
        </message>
        <message>
            <source>OPTICOUNT - OPEN SCIENCE PROJECT</source>
            <translation>OPTICOUNT - PROJET DE SCIENCE OUVERTE</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The team behind velkaro+ launched the first Open Science project to gather information about the optical characteristics of lenses in &amp;quot;real life situations&amp;quot;. We hope we will then be able to tell you &amp;quot;how good lenses really are outside the lab&amp;quot;. The Opticount project does not gather any personal information, meta information capable of identifying you or image content.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;L'équipe de velkaro+ a lancé le premier projet de science ouverte qui rassemble des informations sur les caractéristiques optiques des objectifs en &amp;quot;situation réelle&amp;quot;. Nous espérons ainsi pouvoir vous dire &amp;quot;ce que valent vraiment les objectifs hors du laboratoire&amp;quot;. Le projet Opticount ne collecte aucune information personnelle, aucune métadonnée permettant de vous identifier, ni aucun contenu d'image.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;I would like to participate in &amp;quot;Opticount&amp;quot; and read and understood the Terms. I can stop participation at any moment.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Je souhaite participer à &amp;quot;Opticount&amp;quot; et j'ai lu et compris les conditions. Je peux arrêter ma participation à tout moment.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>MORE INFO</source>
            <translation>PLUS D'INFOS</translation>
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
            <translation>Manual_velkaroplus_FR.pdf</translation>
        </message>
        <message>
            <source>Error</source>
            <translation>Erreur</translation>
        </message>
        <message>
            <source>There is no folder for user data: neither APPDATA nor HOME names one.</source>
            <translation>Il n'y a pas de dossier pour les données utilisateur : ni APPDATA ni HOME n'en désigne un.</translation>
        </message>
        <message>
            <source>Could not create '%1' folder.</source>
            <translation>Impossible de créer le dossier '%1'.</translation>
        </message>
    </context>
    <context>
        <name>PhotoshopImageToolBase</name>
        <message>
            <source>Error</source>
            <translation>Erreur</translation>
        </message>
        <message>
            <source>Can't read image data from Photoshop.</source>
            <translation>Impossible de lire les données d'image depuis Photoshop.</translation>
        </message>
        <message>
            <source>Can't write image to Photoshop data.</source>
            <translation>Impossible d'écrire l'image dans les données Photoshop.</translation>
        </message>
        <message>
            <source>This image mode is not supported.</source>
            <translation>Ce mode d'image n'est pas pris en charge.</translation>
        </message>
    </context>
    <context>
        <name>ProcessingController</name>
        <message>
            <source>No changes to save.</source>
            <translation>Aucune modification à enregistrer.</translation>
        </message>
        <message>
            <source>%1 was not saved because of writing permissions. Please, change the destination path.</source>
            <translation>%1 n'a pas été enregistré faute de droits d'écriture. Veuillez changer le chemin de destination.</translation>
        </message>
        <message>
            <source>File '%1' was not saved according to writing permissions.</source>
            <translation>Le fichier '%1' n'a pas été enregistré faute de droits d'écriture.</translation>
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
            <translation>OUVRIR LE DOSSIER DU PROJET</translation>
        </message>
        <message>
            <source>Image processing completed. Images were saved to project folder</source>
            <translation>Traitement terminé. Les images ont été enregistrées dans le dossier du projet</translation>
        </message>
        <message>
            <source>Image was saved to project folder</source>
            <translation>L'image a été enregistrée dans le dossier du projet</translation>
        </message>
    </context>
    <context>
        <name>ProcessingImage</name>
        <message>
            <source>Cannot crop the image: it has %1 channels, not 3.</source>
            <translation>Impossible de recadrer l'image : elle a %1 canaux, et non 3.</translation>
        </message>
        <message>
            <source>Cannot crop the image: the rectangle from (%1, %2) to (%3, %4) reaches past its %5 x %6 pixels.</source>
            <translation>Impossible de recadrer l'image : le rectangle de (%1, %2) à (%3, %4) dépasse ses %5 x %6 pixels.</translation>
        </message>
        <message>
            <source>Cannot paste into the image: it has %1 channels, not 3.</source>
            <translation>Impossible de coller dans l'image : elle a %1 canaux, et non 3.</translation>
        </message>
        <message>
            <source>Cannot paste into the image: the patch has %1 channels, not 3.</source>
            <translation>Impossible de coller dans l'image : le morceau a %1 canaux, et non 3.</translation>
        </message>
        <message>
            <source>Cannot paste into the image: the patch has another sample depth.</source>
            <translation>Impossible de coller dans l'image : le morceau a une autre profondeur d'échantillon.</translation>
        </message>
        <message>
            <source>Cannot paste into the image: the patch of %1 x %2 pixels at (%3, %4) reaches past its %5 x %6 pixels.</source>
            <translation>Impossible de coller dans l'image : le morceau de %1 x %2 pixels en (%3, %4) dépasse ses %5 x %6 pixels.</translation>
        </message>
    </context>
    <context>
        <name>ProcessingInputProxy</name>
        <message>
            <source>Critical error</source>
            <translation>Erreur critique</translation>
        </message>
        <message>
            <source>No active image loader is set</source>
            <translation>Aucun chargeur d'images actif n'est défini</translation>
        </message>
        <message>
            <source>Requested image loader is not initialized</source>
            <translation>Le chargeur d'images demandé n'est pas initialisé</translation>
        </message>
    </context>
    <context>
        <name>ProcessingOutputProxy</name>
        <message>
            <source>Critical error</source>
            <translation>Erreur critique</translation>
        </message>
        <message>
            <source>No active image saver is set</source>
            <translation>Aucun enregistreur d'images actif n'est défini</translation>
        </message>
        <message>
            <source>Requested image saver is not initialized</source>
            <translation>L'enregistreur d'images demandé n'est pas initialisé</translation>
        </message>
    </context>
    <context>
        <name>ProjectManager</name>
        <message>
            <source>Project '%1' could not be removed.</source>
            <translation>Le projet '%1' n'a pas pu être supprimé.</translation>
        </message>
        <message>
            <source>Project '%1' removed successfully.</source>
            <translation>Le projet '%1' a été supprimé avec succès.</translation>
        </message>
        <message>
            <source>Project '%1' could not be removed. Project folder may be not empty.</source>
            <translation>Le projet '%1' n'a pas pu être supprimé. Le dossier du projet n'est peut-être pas vide.</translation>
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
            <translation>Veuillez patienter... Le projet est en cours d'enregistrement...</translation>
        </message>
    </context>
    <context>
        <name>ProjectsModel</name>
        <message>
            <source>CREATE NEW PROJECT</source>
            <translation>CRÉER UN NOUVEAU PROJET</translation>
        </message>
        <message>
            <source>Please enter a valid project name.</source>
            <translation>Veuillez saisir un nom de projet valide.</translation>
        </message>
        <message>
            <source>Project '%1' already exists. Please enter another project name.</source>
            <translation>Le projet '%1' existe déjà. Veuillez saisir un autre nom de projet.</translation>
        </message>
        <message>
            <source>Invalid project name '%1'. Please enter another project name.</source>
            <translation>Nom de projet '%1' non valide. Veuillez saisir un autre nom de projet.</translation>
        </message>
    </context>
    <context>
        <name>PsfKernelHelper</name>
        <message>
            <source>Error</source>
            <translation>Erreur</translation>
        </message>
        <message>
            <source>Only 1-channel and 3-channel kernels are supported</source>
            <translation>Seuls les noyaux à 1 ou 3 canaux sont pris en charge</translation>
        </message>
        <message>
            <source>Can't find Kernel for Blur Size %1</source>
            <translation>Aucun noyau trouvé pour la taille de flou %1</translation>
        </message>
    </context>
    <context>
        <name>QObject</name>
        <message>
            <source>Less than %1GB of free RAM. Please close programs you do not need.</source>
            <translation>Moins de %1 Go de mémoire vive libre. Veuillez fermer les programmes dont vous n'avez pas besoin.</translation>
        </message>
        <message>
            <source>Not sufficient GPU RAM</source>
            <translation>Mémoire GPU insuffisante</translation>
        </message>
        <message>
            <source>Only NVIDIA GPUs of compute capability 7.5 and higher are supported</source>
            <translation>Seuls les GPU NVIDIA de capacité de calcul 7.5 et plus sont pris en charge</translation>
        </message>
        <message>
            <source>Please update GPU driver and restart the application so velkaro+ can use your GPU</source>
            <translation>Veuillez mettre à jour le pilote GPU et redémarrer l'application pour que velkaro+ puisse utiliser votre GPU</translation>
        </message>
    </context>
    <context>
        <name>QPlatformTheme</name>
        <message>
            <source>&amp;Yes</source>
            <translation>&amp;Oui</translation>
        </message>
        <message>
            <source>&amp;No</source>
            <translation>&amp;Non</translation>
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
            <translation>Message</translation>
        </message>
    </context>
    <context>
        <name>ResultFiles</name>
        <message>
            <source>Error</source>
            <translation>Erreur</translation>
        </message>
        <message>
            <source>Could not create '%1' folder.</source>
            <translation>Impossible de créer le dossier '%1'.</translation>
        </message>
    </context>
    <context>
        <name>ThreadStatusHandler</name>
        <message>
            <source>Image processing had failed. The result image is empty.</source>
            <translation>Le traitement de l'image a échoué. L'image résultante est vide.</translation>
        </message>
    </context>
    <context>
        <name>ToolsMenu</name>
        <message>
            <source>About</source>
            <translation>À propos</translation>
        </message>
    </context>
    <context>
        <name>Transmitter</name>
        <message>
            <source>Camera shake reduction in progress...</source>
            <translation>Réduction du flou de bougé en cours...</translation>
        </message>
    </context>
    <context>
        <name>VelkaroFilter</name>
        <message>
            <source>Only 8, 16 and 32 bits per channel images are supported.</source>
            <translation>Seules les images à 8, 16 et 32 bits par canal sont prises en charge.</translation>
        </message>
    </context>
    <context>
        <name>UIBuilder</name>
        <message>
            <source>Select destination folder</source>
            <translation>Choisir le dossier de destination</translation>
        </message>
    </context>
</TS>
