; The installer of the Windows program; tools/build-windows.sh runs
;   makensis -DDIST=<folder> -DLISTS=<folder> -DVERSION=<a.b.c.d> -DSIZE_KB=<n> -DOUTFILE=<exe>
; DIST holds the program, its DLLs, its Qt plugins and the bundled report templates;
; LISTS/files.nsh and LISTS/unfiles.nsh list them. Only these files go into Program Files and
; only these leave with the uninstaller. The data folder (Common AppData\KolVarenta\KV_DSB) belongs to
; the user: nothing here writes or removes anything there, so the producer list, the settings
; and the templates stay when a newer version is installed over an older one.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "Didazazov Ozevo"
!define BRAND "KolVarenta"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KV_DSB"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; The data folder is named after this folder (KV_DSB); keep the last part when changing it.
InstallDir "$PROGRAMFILES64\${BRAND}\KV_DSB"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${BRAND}"
VIAddVersionKey "FileDescription" "Instalator programu ${PRODUCT}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${BRAND}"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Polish.nlf"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Program"
  SetShellVarContext all
  SetRegView 64
  SetOutPath "$INSTDIR"
  !include "${LISTS}/files.nsh"
  WriteUninstaller "$INSTDIR\Odinstaluj.exe"

  CreateDirectory "$SMPROGRAMS\${BRAND}"
  CreateShortcut "$SMPROGRAMS\${BRAND}\${PRODUCT}.lnk" "$INSTDIR\KV_DSB.exe" "" "$INSTDIR\KV_DSB.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${BRAND}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\KV_DSB.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Odinstaluj.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Odinstaluj.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  !include "${LISTS}/unfiles.nsh"
  Delete "$INSTDIR\Odinstaluj.exe"
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\${BRAND}"
  Delete "$SMPROGRAMS\${BRAND}\${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${BRAND}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
