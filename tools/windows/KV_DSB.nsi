; The installer of the Windows program; tools/build-windows.sh runs
;   makensis -DDIST=<folder> -DLISTS=<folder> -DVERSION=<a.b.c.d> -DSIZE_KB=<n> -DICON=<ico>
;            -DOUTFILE=<exe>
; DIST holds the program, its DLLs, its Qt plugins and the bundled report templates;
; LISTS/files.nsh and LISTS/unfiles.nsh list them. Only these files go into Program Files and
; only these leave with the uninstaller. The data folder (Common AppData\KolVarenta\KV_DSB) belongs to
; the user: the installer creates it and lets every user write there, and nothing here writes
; or removes anything inside it, so the producer list, the settings and the templates stay when
; a newer version is installed over an older one.
; Only what Debian's nsis package brings is used (Modern UI 2, LogicLib, WordFunc, System).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

;--------------------------------------------------------------------------------------------
; Identity
!define PRODUCT "Didazazov Ozevo"
!define BRAND "KolVarenta"
!define EXE "KV_DSB.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KV_DSB"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${BRAND}"
; The data folder is named after this folder (KV_DSB); keep the last part when changing it.
InstallDir "$PROGRAMFILES64\${BRAND}\KV_DSB"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1045 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1045 "CompanyName" "${BRAND}"
VIAddVersionKey /LANG=1045 "FileDescription" "Instalator programu ${PRODUCT}"
VIAddVersionKey /LANG=1045 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1045 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1045 "LegalCopyright" "Copyright (C) ${BRAND}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"

Var DataDir

;--------------------------------------------------------------------------------------------
; Pages
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!define MUI_DIRECTORYPAGE_TEXT_TOP "Program ${PRODUCT} w wersji ${VERSION} zostanie zainstalowany w poniższym folderze. Aby zainstalować go w innym folderze, kliknij Przeglądaj i wybierz folder. Kliknij Dalej, aby kontynuować."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Uruchom program"
!define MUI_FINISHPAGE_RUN_FUNCTION RunProgram
!insertmacro MUI_PAGE_FINISH

; $DataDir is known once un.onInit has run.
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Program zostanie usunięty z komputera. Dane programu (lista kontrahentów, ustawienia, szablony wydruków, eksporty) pozostaną w folderze $DataDir. Jeśli nie będą już potrzebne, usuń ten folder samodzielnie."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Polish"

;--------------------------------------------------------------------------------------------
; The running program. Its exe and DLLs cannot be replaced while it runs, and a half-replaced
; installation starts with the old exe on new DLLs; so nothing is written until it has ended.
; It counts as running when a process of that name exists, wherever it was started from, or
; when the installed exe cannot be opened for writing (some process holds it, and copying over
; it would fail the same way).
!macro KV_PROGRAM_CHECKS UN
Function ${UN}ProgramRunning
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $R0 0
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${EXE}" a
    ${If} ${Errors}
      StrCpy $R0 1
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
  ; TH32CS_SNAPPROCESS; PROCESSENTRY32W is 568 bytes on x64 with szExeFile at offset 44.
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r0'
  ${If} $0 P<> -1
  ${AndIf} $0 P<> 0
    System::Alloc 568
    Pop $1
    System::Call '*$1(i 568)'
    System::Call 'kernel32::Process32FirstW(p r0, p r1) i .r2'
    ${DoWhile} $2 <> 0
      IntPtrOp $3 $1 + 44
      System::Call '*$3(&w260 .r4)'
      ${If} $4 == "${EXE}"
        StrCpy $R0 1
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
    ${Loop}
    System::Free $1
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Returns when the program is not running; ends the installer (exit code 2) when the user
; cancels. A silent run cancels at once.
Function ${UN}RequireProgramClosed
  ${Do}
    Call ${UN}ProgramRunning
    ${If} $R0 = 0
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Program KV_DSB jest uruchomiony. Zamknij go i naciśnij Ponów." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro KV_PROGRAM_CHECKS ""
!insertmacro KV_PROGRAM_CHECKS "un."

;--------------------------------------------------------------------------------------------
; The data folder, found as the program finds it: MAIN.INI beside the exe may name it
; (APPDATAPATH) or the folder under Common AppData (DIRECTORY); otherwise
; Common AppData\KolVarenta\<name of the installation folder>.
!macro KV_DATA_FOLDER UN
Function ${UN}FindDataFolder
  Push $0
  Push $1
  Push $2
  SetShellVarContext all
  ReadINIStr $DataDir "$INSTDIR\MAIN.INI" "PARAM" "APPDATAPATH"
  ${If} $DataDir == ""
    ; The last part of the installation folder.
    StrCpy $0 "$INSTDIR"
    StrCpy $1 $0 1 -1
    ${If} $1 == "\"
      StrCpy $0 $0 -1
    ${EndIf}
    StrLen $1 $0
    ${Do}
      IntOp $1 $1 - 1
      ${If} $1 < 0
        ${Break}
      ${EndIf}
      StrCpy $2 $0 1 $1
    ${LoopUntil} $2 == "\"
    IntOp $1 $1 + 1
    StrCpy $0 $0 "" $1
    ReadINIStr $2 "$INSTDIR\MAIN.INI" "PARAM" "DIRECTORY"
    ${If} $2 == ""
      StrCpy $2 "${BRAND}"
    ${EndIf}
    StrCpy $DataDir "$APPDATA\$2\$0"
  ${EndIf}
  StrCpy $0 $DataDir 1 -1
  ${If} $0 == "\"
    StrCpy $DataDir $DataDir -1
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro KV_DATA_FOLDER ""
!insertmacro KV_DATA_FOLDER "un."

;--------------------------------------------------------------------------------------------
; Installer
Function .onInit
  SetRegView 64
  ; A newer version is replaced by an older one only when the user says so; a silent run
  ; refuses.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 = 1
      MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "Zainstalowana jest nowsza wersja programu ($0) niż ta, którą zawiera ten instalator (${VERSION}).$\r$\n$\r$\nCzy mimo to zastąpić ją starszą wersją?" /SD IDNO IDYES downgrade
      SetErrorLevel 2
      Quit
      downgrade:
    ${EndIf}
  ${EndIf}
  Call RequireProgramClosed
FunctionEnd

; Started through Explorer, the program runs as the user who is signed in, not with the
; installer's administrator rights (whose data and settings would be another account's).
Function RunProgram
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${EXE}"'
FunctionEnd

Section "Program" SecProgram
  SectionIn RO
  ; The folder may have been changed on the directory page, and the program started meanwhile.
  Call RequireProgramClosed
  SetShellVarContext all
  SetRegView 64
  SetOutPath "$INSTDIR"
  !include "${LISTS}/files.nsh"
  WriteUninstaller "$INSTDIR\Odinstaluj.exe"

  CreateDirectory "$SMPROGRAMS\${BRAND}"
  CreateShortcut "$SMPROGRAMS\${BRAND}\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${BRAND}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Odinstaluj.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Odinstaluj.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

; The data folder is shared by every account of the machine (the producer list, exports,
; settings). Created by the first account that starts the program, it would be writable by that
; account only; made here, the Users group (its well-known SID, the same on every language of
; Windows) gets modify rights on it and, by inheritance, on everything in it.
Section "-Data folder"
  Call FindDataFolder
  CreateDirectory "$DataDir"
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$DataDir" /grant *S-1-5-32-545:(OI)(CI)M'
  Pop $0
  ${If} $0 != 0
    DetailPrint "Nie nadano użytkownikom prawa zapisu w folderze danych $DataDir ($0)."
    MessageBox MB_OK|MB_ICONEXCLAMATION "Nie udało się nadać wszystkim użytkownikom komputera prawa zapisu w folderze danych $DataDir (icacls: $0). Program działa, ale inne konta mogą nie móc zapisać w nim listy kontrahentów ani ustawień; nadaj grupie Użytkownicy prawo Modyfikacja do tego folderu." /SD IDOK
  ${EndIf}
SectionEnd

Section /o "Skrót na pulpicie" SecDesktop
  SetShellVarContext all
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
SectionEnd

;--------------------------------------------------------------------------------------------
; Uninstaller
Function un.onInit
  SetRegView 64
  Call un.RequireProgramClosed
  Call un.FindDataFolder
FunctionEnd

Section "Uninstall"
  Call un.RequireProgramClosed
  SetShellVarContext all
  SetRegView 64
  !include "${LISTS}/unfiles.nsh"
  Delete "$INSTDIR\Odinstaluj.exe"
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\${BRAND}"
  Delete "$SMPROGRAMS\${BRAND}\${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${BRAND}"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DetailPrint "Dane programu pozostały w folderze $DataDir."
SectionEnd
