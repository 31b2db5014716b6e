# The program's layers, lowest first. One table for the build (which library links which) and for the layering
# test (which folder may include which). Script-safe: plain set() only, so `cmake -P` can include it.
#
#   LAYER_<name>_DIRS      folders of the layer, relative to the source root; a file belongs to the layer of the
#                          longest folder that contains it
#   LAYER_<name>_USES      program layers it uses directly; it may include these and everything they use
#   LAYER_<name>_PLATFORM  platform layers (targets) it links
set(PROGRAM_LAYERS app analytics config widgets network account cloud update annotrecord document convert ai view annotation
    pages editing home panels ribbon mainwindow shell)

set(LAYER_app_DIRS app)
set(LAYER_app_USES "")
set(LAYER_app_PLATFORM vyx_singleinstance vyx_keychain vyx_pdfengine vyx_pagelayout vyx_plugins_api)

set(LAYER_analytics_DIRS services/analytics)
set(LAYER_analytics_USES app)
set(LAYER_analytics_PLATFORM vyx_plugins_api)

set(LAYER_config_DIRS config)
set(LAYER_config_USES analytics)
set(LAYER_config_PLATFORM "")

set(LAYER_widgets_DIRS widgets)
set(LAYER_widgets_USES config)
set(LAYER_widgets_PLATFORM vyx_windowagent vyx_ribbon)

# The annotation records (annotrecord/): plain values that the engine bridge and the document tasks build and read,
# so they sit below the document layer, in a folder of their own; annotation/ (modes, items, undo commands) works on
# the view and joins above it.
set(LAYER_annotrecord_DIRS annotrecord)
set(LAYER_annotrecord_USES widgets)
set(LAYER_annotrecord_PLATFORM "")

# The per-document bus (document/bus: message bus, signal hub, mode base, liveness token) is owned by the
# controller and its mode base reaches the controller, so it lives in the document layer; the view sits above.
set(LAYER_document_DIRS document)
set(LAYER_document_USES annotrecord)
set(LAYER_document_PLATFORM vyx_pdfengine vyx_pagelayout)

# Conversion, OCR and printing (convert/): the conversion controller and converters over the conversion library,
# run on pool threads; the document tab registers its documents with it, the ribbon and the home page start it.
set(LAYER_convert_DIRS convert)
set(LAYER_convert_USES document account)
set(LAYER_convert_PLATFORM vyx_converter vyx_ocr)

set(LAYER_view_DIRS view)
set(LAYER_view_USES document)
set(LAYER_view_PLATFORM vyx_pagelayout)

# The rest of annotation/: the read and annotation mode managers, which drive the page view and its items. The
# controller makes them through the maker this layer registers (DocBusinessController::setModeMaker).
set(LAYER_annotation_DIRS annotation)
set(LAYER_annotation_USES view)
set(LAYER_annotation_PLATFORM "")

# The page organiser and crop (pages/): thumbnails grid, page commands and the crop mode, over the page view.
set(LAYER_pages_DIRS pages)
set(LAYER_pages_USES view)
set(LAYER_pages_PLATFORM "")

# Content editing (editing/): the edit mode, the edit cells over the page's paragraphs and their undo commands, and
# the edit property panel. The controller makes the edit mode through the maker chain and the page item its cells
# through PageEditCellMaker.
set(LAYER_editing_DIRS editing)
set(LAYER_editing_USES view)
set(LAYER_editing_PLATFORM "")

# The home page (home/): the start page's file lists, their model, view and order, and the Tools page.
set(LAYER_home_DIRS home)
set(LAYER_home_USES cloud view convert)
set(LAYER_home_PLATFORM "")

# The navigation panels (panels/: bookmarks, comments, search): the side panes of a document tab, over the view and
# the mode managers; the tab (mainwindow/) builds them.
set(LAYER_panels_DIRS panels)
set(LAYER_panels_USES annotation)
set(LAYER_panels_PLATFORM "")

set(LAYER_ribbon_DIRS ribbon)
set(LAYER_ribbon_USES annotation pages panels editing account convert cloud)
set(LAYER_ribbon_PLATFORM vyx_ribbon)

set(LAYER_mainwindow_DIRS mainwindow)
set(LAYER_mainwindow_USES ribbon update editing account home convert ai)
set(LAYER_mainwindow_PLATFORM vyx_windowagent vyx_ribbon)

# main, the window registry of Framework, start-up and shut-down, the instance-message receiver.
set(LAYER_shell_DIRS shell)
set(LAYER_shell_USES mainwindow network cloud)
set(LAYER_shell_PLATFORM vyx_singleinstance vyx_imageformats)

# The request layer (services/network): the request thread and queue, the transport, the shared service settings and
# resumable downloads. It shows its one error box through widgets/; the account, the updater, the main window and the
# start-up use it.
set(LAYER_network_DIRS services/network)
set(LAYER_network_USES widgets)
set(LAYER_network_PLATFORM "")

# The account centre (services/account): the signed-in account's record and its storage, over the request layer.
set(LAYER_account_DIRS services/account)
set(LAYER_account_USES network)
set(LAYER_account_PLATFORM vyx_signin)

# The cloud store (cloud/): the file record of every file list and the workspace paths, over the account.
set(LAYER_cloud_DIRS cloud)
set(LAYER_cloud_USES account)
set(LAYER_cloud_PLATFORM vyx_objectstore)

# The updater (services/update): the update check, its dialogs, download and the hand-over to the per-user install.
set(LAYER_update_DIRS services/update)
set(LAYER_update_USES network)
set(LAYER_update_PLATFORM vyx_update)

# The AI assistant (ai/): the AI service client (HTTP calls through the request layer, one web socket), the message
# model and bubbles, the consent dialog and the side panel that the tab's right-hand stack makes. It puts the
# document into the cloud store and asks the document's controller, so it sits over cloud and convert.
set(LAYER_ai_DIRS ai)
set(LAYER_ai_USES cloud convert)
set(LAYER_ai_PLATFORM "")
