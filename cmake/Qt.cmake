# Qt 6 for the windows and the browser adapter (Qt WebEngine); velmora_core never links it.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets WebEngineWidgets Multimedia Test)

# Qt targets of ours run moc on their own headers; Qt's headers come in as system headers through
# the imported targets, so our warning flags do not reach them.
function(velmora_qt_target target)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()
