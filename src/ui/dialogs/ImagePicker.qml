import QtQuick
import QtQuick.Dialogs
import Orvell.Base

// The open-file dialog for one picture. `picked` carries the chosen file's URL, or an empty
// URL when nothing was chosen.
FileDialog {
    id: picker
    objectName: "imagePicker"
    signal picked(url file)

    // Qt 6.4's own (non-native) dialog replaces the selection with its list's on accepting,
    // which is empty when the file was chosen any other way (typed path, selectedFile set):
    // the last file chosen is kept here.
    property url _chosen

    fileMode: FileDialog.OpenFile
    nameFilters: DialogRules.pictureFilters

    onSelectedFileChanged: if (selectedFile.toString() !== "") _chosen = selectedFile
    onAccepted: {
        let file = selectedFile
        if (file.toString() === "" && selectedFiles.length > 0)
            file = selectedFiles[0]
        if (file.toString() === "")
            file = _chosen
        picked(file)
    }
    onRejected: picked("")
}
