@echo off
rem Installs the sample program
if not exist C:\SAMPLE mkdir C:\SAMPLE
copy hello.exe C:\SAMPLE
echo Done.
