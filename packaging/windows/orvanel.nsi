; Orvanel's Windows installer, for one user: no administrator, 64-bit like the program.
;
;   makensis -DVERSION=1.0.0 -DEXE=orvanel.exe -DLICENSE=LICENSE.txt -DNOTICES=NOTICES.txt
;       "-DPUBLISHER=Orvanel developers" "-DCOPYRIGHT=Copyright (c) 2026 Orvanel developers"
;       -DICON=orvanel.ico -DOUTFILE=setup.exe orvanel.nsi
;
; It puts the program, its licence and the notices of the code it carries from GCC and
; mingw-w64 in the user's own programs folder, a Start-menu shortcut that starts it
; in the user's Documents (where Save's file lands then), and an Apps & Features entry. The
; uninstaller takes away those and nothing else: each file by its name, never by a pattern,
; so a passage file saved beside the program keeps its folder too. /S installs or uninstalls
; without a window.

!ifndef VERSION | EXE | LICENSE | NOTICES | PUBLISHER | COPYRIGHT | ICON | OUTFILE
  !error "define VERSION, EXE, LICENSE, NOTICES, PUBLISHER, COPYRIGHT, ICON and OUTFILE"
!endif

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanel"

Name "Orvanel"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\Orvanel"
; Installing again goes where the user put it the first time.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Orvanel"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Orvanel ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ; The user's own folders, whoever runs it.
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; Adds the size of one installed file, in KB rounded up, to $0.
!macro AddSizeKB name
  Push "$INSTDIR\${name}"
  Call FileSizeKB
  Pop $1
  IntOp $0 $0 + $1
!macroend

Section
  SetOutPath "$INSTDIR"
  File "/oname=orvanel.exe" "${EXE}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  File "/oname=THIRD-PARTY-NOTICES.txt" "${NOTICES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; A shortcut's working folder is the output path when it is made.
  SetOutPath "$DOCUMENTS"
  CreateShortcut "$SMPROGRAMS\Orvanel.lnk" "$INSTDIR\orvanel.exe" "" "$INSTDIR\orvanel.exe" 0 \
      SW_SHOWNORMAL "" "Random passages from Psalms and Proverbs"
  SetOutPath "$INSTDIR"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Orvanel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvanel.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KB, as Apps & Features shows it: every file installed.
  StrCpy $0 0
  !insertmacro AddSizeKB orvanel.exe
  !insertmacro AddSizeKB LICENSE.txt
  !insertmacro AddSizeKB THIRD-PARTY-NOTICES.txt
  !insertmacro AddSizeKB uninstall.exe
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The size of the file named on the stack, in KB rounded up, in its place on the stack.
Function FileSizeKB
  Exch $0
  Push $1
  FileOpen $1 $0 r
  FileSeek $1 0 END $0
  FileClose $1
  IntOp $0 $0 + 1023
  IntOp $0 $0 / 1024
  Pop $1
  Exch $0
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Orvanel.lnk"
  Delete "$INSTDIR\orvanel.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only if empty: a Zaruvurid2.txt saved beside the program keeps the folder.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
