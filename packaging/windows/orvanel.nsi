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
;
; Both first ask a running copy of the program to close, as its Exit does, and wait a moment. One
; still running is named: the interactive one offers Retry and Cancel, the silent one ends with
; status 2. Every file operation is checked, and nothing is left half done: the program, its
; Apps & Features entry and its shortcut are all there or all gone (on a failed update, the
; version that was there stays).

!ifndef VERSION | EXE | LICENSE | NOTICES | PUBLISHER | COPYRIGHT | ICON | OUTFILE
  !error "define VERSION, EXE, LICENSE, NOTICES, PUBLISHER, COPYRIGHT, ICON and OUTFILE"
!endif

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include LogicLib.nsh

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

; The class of the program's window, as runtime/win32/win32_form.cpp registers it.
!define WINDOW_CLASS "OrvanelForm"
!define WM_CLOSE 0x0010
; How long a closed program has to go, and to let go of its .exe, in tenths of a second.
!define CLOSE_WAIT 50

; Asks every running copy of the program to close, and waits for its windows to go. If one is
; still there: offers Retry and Cancel, or in a silent run ends with status 2. Sets nothing.
!macro CLOSE_RUNNING un
Function ${un}CloseRunning
  Push $0
  Push $1
  retry:
    StrCpy $1 0
  look:
    FindWindow $0 "${WINDOW_CLASS}"
    ${If} $0 <> 0
      ${If} $1 < ${CLOSE_WAIT}
        SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=1000
        Sleep 100
        IntOp $1 $1 + 1
        Goto look
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
          "Orvanel is still running and did not close when asked.$\r$\n$\r$\nClose it, then choose Retry." \
          /SD IDCANCEL IDRETRY retry
      SetErrorLevel 2
      Quit
    ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING ""
!insertmacro CLOSE_RUNNING "un."

; Deletes a file, waiting a moment for a program that is ending to let go of it; the error flag
; is set if it stays.
!macro DELETE_WAITING un
Function ${un}DeleteWaiting
  Exch $0
  Push $1
  StrCpy $1 0
  ${Do}
    ClearErrors
    Delete "$0"
    ${IfNot} ${Errors}
    ${OrIf} $1 >= ${CLOSE_WAIT}
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DELETE_WAITING ""
!insertmacro DELETE_WAITING "un."

; Ends a failed install or uninstall: the message, then status 2.
!macro FAIL message
  MessageBox MB_OK|MB_ICONSTOP "${message}" /SD IDOK
  SetErrorLevel 2
  Quit
!macroend

; Adds the size of one installed file, in KB rounded up, to $0.
!macro AddSizeKB name
  Push "$INSTDIR\${name}"
  Call FileSizeKB
  Pop $1
  IntOp $0 $0 + $1
!macroend

; Takes away what a failed first install made; an update leaves the version that was there.
Function UndoFirstInstall
  ${If} $R9 == "first"
    Delete "$SMPROGRAMS\Orvanel.lnk"
    Delete "$INSTDIR\orvanel.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\uninstall.exe"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    RMDir "$INSTDIR"
  ${EndIf}
  Delete "$INSTDIR\orvanel.exe.new"
  Delete "$INSTDIR\LICENSE.txt.new"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt.new"
FunctionEnd

!macro INSTALL_FAILED message
  Call UndoFirstInstall
  !insertmacro FAIL "${message}"
!macroend

; Puts a staged file in the place of the one there, or fails the install.
!macro REPLACE name
  ${If} ${FileExists} "$INSTDIR\${name}"
    Push "$INSTDIR\${name}"
    Call DeleteWaiting
    ${If} ${Errors}
      !insertmacro INSTALL_FAILED "Could not replace $INSTDIR\${name}."
    ${EndIf}
  ${EndIf}
  ClearErrors
  Rename "$INSTDIR\${name}.new" "$INSTDIR\${name}"
  ${If} ${Errors}
    !insertmacro INSTALL_FAILED "Could not write $INSTDIR\${name}."
  ${EndIf}
!macroend

Section
  Call CloseRunning
  ReadRegStr $R9 HKCU "${UNINSTALL_KEY}" "UninstallString"
  ${If} $R9 == ""
    StrCpy $R9 "first"
  ${EndIf}

  ; Everything is written beside what is there first, so that a failure leaves that whole.
  ClearErrors
  SetOutPath "$INSTDIR"
  File "/oname=orvanel.exe.new" "${EXE}"
  File "/oname=LICENSE.txt.new" "${LICENSE}"
  File "/oname=THIRD-PARTY-NOTICES.txt.new" "${NOTICES}"
  ${If} ${Errors}
    !insertmacro INSTALL_FAILED "Could not write the program's files in $INSTDIR."
  ${EndIf}
  !insertmacro REPLACE orvanel.exe
  !insertmacro REPLACE LICENSE.txt
  !insertmacro REPLACE THIRD-PARTY-NOTICES.txt
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    !insertmacro INSTALL_FAILED "Could not write $INSTDIR\uninstall.exe."
  ${EndIf}

  ; A shortcut's working folder is the output path when it is made.
  SetOutPath "$DOCUMENTS"
  ClearErrors
  CreateShortcut "$SMPROGRAMS\Orvanel.lnk" "$INSTDIR\orvanel.exe" "" "$INSTDIR\orvanel.exe" 0 \
      SW_SHOWNORMAL "" "Random passages from Psalms and Proverbs"
  ${If} ${Errors}
    !insertmacro INSTALL_FAILED "Could not make the Start-menu shortcut."
  ${EndIf}
  SetOutPath "$INSTDIR"

  ClearErrors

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
  ${If} ${Errors}
    !insertmacro INSTALL_FAILED "Could not write the program's entry in Apps & Features."
  ${EndIf}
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

; The program goes first: while it cannot, nothing else does. The entry and the uninstaller go
; last, so that an uninstall stopped part way can be run again.
Section "Uninstall"
  Call un.CloseRunning
  Push "$INSTDIR\orvanel.exe"
  Call un.DeleteWaiting
  ${If} ${Errors}
    !insertmacro FAIL "Could not remove $INSTDIR\orvanel.exe: nothing was uninstalled."
  ${EndIf}
  ClearErrors
  Delete "$SMPROGRAMS\Orvanel.lnk"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  ${If} ${Errors}
    !insertmacro FAIL "Could not remove all of Orvanel's files; run the uninstaller again."
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${If} ${Errors}
    !insertmacro FAIL "Could not remove Orvanel's entry in Apps & Features."
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  ; Only if empty: a Zaruvurid2.txt saved beside the program keeps the folder.
  RMDir "$INSTDIR"
SectionEnd
