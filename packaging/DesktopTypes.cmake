# The one list the desktop integration is made from. The Info.plist document and imported types, the
# shared-mime-info file and the desktop entry are all generated from these values (packaging/
# CMakeLists.txt); tests/packaging checks that the generated files agree with each other and with the
# extensions the program's file intake accepts (transfer/FileIntake.h), which are these eight and
# ".txt". A ".txt" file is taken when it is handed over, but plain text is not claimed for the program.

# Reverse-DNS id: the macOS bundle identifier, the desktop entry's file name (and the application's
# desktop file name), the icon's name and the AppStream id.
set(KORVA_APP_ID "example.korva.rivo")
# The command a system-wide install puts on the PATH.
set(KORVA_COMMAND_NAME "korva-rivo")

# The G-code extensions claimed for the program, without dots, lower case.
set(KORVA_GCODE_EXTENSIONS nc ngc gcode tap cnc eia htg wiz)

# The shared-mime-info type: the system database already names G-code text/x.gcode (for *.gcode);
# the program's file adds the other globs to it.
set(KORVA_GCODE_MIME_TYPE "text/x.gcode")
# Weight of the added globs. The system database gives *.nc to application/x-netcdf and *.ngc to
# application/x-neo-geo-pocket-color-rom, both at the default weight 50. On a workstation that has a
# G-code sender installed these names are G-code files, so the program's globs weigh 60: the name
# alone decides, also where no content is read (file dialogs, remote folders). A NetCDF or Neo Geo
# file with such a name is then shown as G-code on that machine, which is the price of the choice.
set(KORVA_GCODE_GLOB_WEIGHT 60)

# macOS: the uniform type the program declares (imported: an owner's declaration wins) for the
# extensions above, conforming to public.plain-text.
set(KORVA_GCODE_UTI "example.korva.rivo.gcode")

# The file `cmake --install` writes beside the bundle of a system-wide copy. Such a copy keeps the
# settings file and the tools report in the user's configuration folder (app/core/AppDataFolder).
set(KORVA_SYSTEM_WIDE_MARKER "korva-rivo.installed")
