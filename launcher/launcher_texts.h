// Every text the launcher shows, in code page 1252, and the names it looks
// up in its settings file.
#pragma once

namespace texts {

// The tests find a running launcher by this exact title, so a change here changes what FindWindowA
// must look for.
inline constexpr const char kWindowTitle[] = "Brelloc Co. - Kestrova";
inline constexpr const char kErrorCaption[] = "Error";
inline constexpr const char kSettingsFile[] = "Kestrova.INI";

inline constexpr const char kGeneral[] = "General";
// \xE1 is the single 1252 byte for the accented a. The settings file is in the same code page, so
// names must keep these bytes and not become UTF-8.
inline constexpr const char kShowCatalogue[] = "MostrarCat\xE1logo";
inline constexpr const char kShowLogo[] = "MostrarLogo";
inline constexpr const char kDefaultLanguage[] = "LenguajePorDefecto";
// Values of LenguajePorDefecto, in lower case; the section names below begin with a capital.
inline constexpr const char kSpanishValue[] = "espa\xF1ol";
inline constexpr const char kPortugueseValue[] = "portugu\xE9s";
inline constexpr const char kSpanishSection[] = "Espa\xF1ol";
inline constexpr const char kPortugueseSection[] = "Portugu\xE9s";

// Keys of a product, which stand in each language's section rather than in General.
inline constexpr const char kProduct[] = "Producto";
inline constexpr const char kMasterKey[] = "ClaveDeRegistroMaestra";
inline constexpr const char kExecutable[] = "ArchivoEjecutable";
// The literal is split because f is a hex digit: unsplit, the escape would run on as \xE1f. In
// kUninstallKey the n after \xF3 ends the escape by itself.
inline constexpr const char kBackground[] = "Gr\xE1" "ficoFondo";
inline constexpr const char kUninstallKey[] = "ClaveDeDesinstalaci\xF3n";
inline constexpr const char kRunEnabled[] = "EjecutarHabilitado";

inline constexpr const char kCannotReadSettings[] = "Error: No puedo leer archivo kestrova.ini.";
// %s: the key; then the section.
inline constexpr const char kBadKeyFormat[] =
    "Error: Clave \"%s\" inv\xE1lida en la secci\xF3n \"%s\" del archivo kestrova.ini.";
inline constexpr const char kBadLanguages[] = "Error: Archivo kestrova.ini inv\xE1lido.";
// %s: the section.
inline constexpr const char kBadPictureFormat[] =
    "Error: No puedo cargar el hFondoBMP especificado en la clave \"Gr\xE1" "ficoFondo\" en la secci\xF3n \"%s\" del "
    "archivo kestrova.ini o la im\xE1gen es inv\xE1lida.";
inline constexpr const char kNoMemoryForBackground[] = "Error: Insuficiente memoria para crear im\xE1gen de fondo.";
inline constexpr const char kBadButton[] = "Error: Bot\xF3n interno inv\xE1lido.";

// From here on the texts belong to CLauncherDlg's actions, which show them and keep the window
// open.
inline constexpr const char kCannotRun[] = "No puedo ejecutar el programa principal.";
inline constexpr const char kCannotInstall[] = "No puedo ejecutar el programa de instalaci\xF3n.";
inline constexpr const char kNoUninstallInfo[] =
    "No puedo encontrar la informaci\xF3n acerca del programa de desinstalaci\xF3n.";
inline constexpr const char kCannotUninstall[] = "No puedo ejecutar el programa de desinstalaci\xF3n del producto.";
inline constexpr const char kCannotOpenCatalogue[] = "No puedo ejecutar el programa del cat\xE1logo.";

}  // namespace texts
