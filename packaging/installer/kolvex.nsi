; The reference installer of Kolvex, built by tools/package with Debian's makensis:
;   makensis -DVERSION=<version> -DPAYLOAD=<folder of the product's files> -DORDER_FILE=<name>
;            -DOUTFILE=<installer.exe> packaging/installer/kolvex.nsi
; It does what the installer's contract asks and nothing more: it copies the files, writes
; Uninstall.lst naming each of them, and starts "Uninstall.exe -setup" in the installation folder
; with sfxcmd (its own silent switch) and sfxname (its own path, so that a kolvex.ini beside it
; is taken over). It writes nothing into the registry: setup weaves the product in. It ends
; with setup's exit code; when setup is cancelled or fails, what it copied goes again.
;
; Exit codes: 0 set up; 1 cancelled (in the installer's own page or in setup); 2 the files could
; not be copied or setup could not be started; any other code is setup's (8 exhausted memory).
Unicode true
; the release's name ends in "-setup.exe", which makensis warns of for the compatibility shims
; Windows may load for such names; the manifest's execution level keeps installer detection out
!pragma warning disable 9000
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
AutoCloseWindow true
ShowInstDetails nevershow
BrandingText "Kolvex ${VERSION}"

!ifndef VERSION | PAYLOAD | ORDER_FILE | OUTFILE
  !error "VERSION, PAYLOAD, ORDER_FILE and OUTFILE must be defined"
!endif

Name "Kolvex ${VERSION}"
Caption "Kolvex ${VERSION} (64-bit) Setup"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kolvex"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Kolvex"
VIAddVersionKey /LANG=1033 "CompanyName" "Orbelan GmbH"
VIAddVersionKey /LANG=1033 "FileDescription" "Kolvex ${VERSION} (64-bit) Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) Orbelan GmbH"

Page directory
Page instfiles

Var folderMade   ; the installer made the installation folder
Var list         ; Uninstall.lst being written
Var fresh        ; the files that were not there before, one a line, for taking them back

; Copies one file of the product and names it in Uninstall.lst; a file that was not there before
; is remembered, so that a failed setup takes it away again.
!macro CopyProductFile name
  IfFileExists "$INSTDIR\${name}" +2
    StrCpy $fresh "$fresh${name}|"
  ClearErrors
  File "${PAYLOAD}\${name}"
  IfErrors copy_failed
  FileWrite $list "${name}$\r$\n"
!macroend

; Deletes the files this run brought and the folder when it made it (RMDir leaves a folder that
; still holds anything).
Function TakeBack
  Push $0
  Push $1
  loop:
    StrCmp $fresh "" done
    StrCpy $1 0
  find_bar:
    StrCpy $0 $fresh 1 $1
    StrCmp $0 "|" found
    IntOp $1 $1 + 1
    Goto find_bar
  found:
    StrCpy $0 $fresh $1
    IntOp $1 $1 + 1
    StrCpy $fresh $fresh "" $1
    Delete "$INSTDIR\$0"
    Goto loop
  done:
  SetOutPath "$TEMP"  ; a folder that is some process's current one cannot go
  StrCmp $folderMade 1 0 +2
    RMDir "$INSTDIR"
  Pop $1
  Pop $0
FunctionEnd

Section
  StrCpy $folderMade 0
  StrCpy $fresh ""
  IfFileExists "$INSTDIR\*.*" +2
    StrCpy $folderMade 1
  ClearErrors
  CreateDirectory "$INSTDIR"
  IfErrors copy_failed
  SetOutPath "$INSTDIR"

  IfFileExists "$INSTDIR\Uninstall.lst" +2
    StrCpy $fresh "Uninstall.lst|"
  ClearErrors
  FileOpen $list "$INSTDIR\Uninstall.lst" w
  IfErrors copy_failed
  !insertmacro CopyProductFile "Uninstall.exe"
  !insertmacro CopyProductFile "Kolvex.exe"
  !insertmacro CopyProductFile "kvxext.dll"
  !insertmacro CopyProductFile "kvxext32.dll"
  !insertmacro CopyProductFile "Kolvex.chm"
  !insertmacro CopyProductFile "Kvx.txt"
  !insertmacro CopyProductFile "${ORDER_FILE}"
  !insertmacro CopyProductFile "license.txt"
  FileWrite $list "Uninstall.lst$\r$\n"
  FileClose $list

  ; setup reads only -s in sfxcmd; an sfxcmd inherited from whoever started the installer must
  ; not reach it
  StrCpy $0 ""
  IfSilent 0 +2
    StrCpy $0 "/S"
  System::Call 'kernel32::SetEnvironmentVariableW(w "sfxcmd", w r0) i'
  System::Call 'kernel32::SetEnvironmentVariableW(w "sfxname", w "$EXEPATH") i'
  ClearErrors
  ExecWait '"$INSTDIR\Uninstall.exe" -setup' $0
  IfErrors start_failed
  StrCmp $0 0 0 setup_failed
  SetErrorLevel 0
  Return

  setup_failed:
    Call TakeBack
    SetErrorLevel $0
    StrCmp $0 1 +2  ; cancelled: the user knows
      MessageBox MB_ICONSTOP "Kolvex could not be set up (exit code $0). Nothing was installed." /SD IDOK
    Quit
  start_failed:
    Call TakeBack
    SetErrorLevel 2
    MessageBox MB_ICONSTOP "Kolvex Setup could not be started. Nothing was installed." /SD IDOK
    Quit
  copy_failed:
    FileClose $list
    Call TakeBack
    SetErrorLevel 2
    MessageBox MB_ICONSTOP "The files of Kolvex could not be copied to $INSTDIR. Nothing was installed." /SD IDOK
    Quit
SectionEnd
