@echo off
rem The board's batch, started by the [autoexec] of dosbox.conf in the board's directory.
rem Wildcat exits with an errorlevel that says why it ended. "if errorlevel N" holds for N
rem and every level above it, so the highest level is tested first. 10 stands for the level
rem set for the nightly event in the board's event setup: put yours.
:start
rem CALL, so that WILDCAT may as well be a batch of yours that loads a driver first.
call wildcat
if errorlevel 10 goto event
rem Add the board's other levels here (a mail run, a door) and go back to :start after them.
rem Any other level: the sysop left the board. The batch ends at the DOS prompt; EXIT there
rem ends DOSBox, and bbs-loop counts the logs and starts the board again.
goto end
:event
rem The nightly event: end DOSBox. bbs-loop, which started it, then runs vostrel-nightly
rem while nothing writes to the logs, and starts DOSBox, and so the board, again.
exit
:end
