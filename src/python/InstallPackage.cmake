# Puts the built package folder sorvain/ into site-packages: the active virtual environment's
# when there is one (its own interpreter says where), or else the one chosen at configure time.
set(site ${SORVAIN_SITE_PACKAGES})
if(DEFINED ENV{VIRTUAL_ENV})
  execute_process(
    COMMAND $ENV{VIRTUAL_ENV}/bin/python -c "import sysconfig; print(sysconfig.get_path('platlib'))"
    OUTPUT_VARIABLE site OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "No Python interpreter in the virtual environment $ENV{VIRTUAL_ENV}")
  endif()
endif()
file(GLOB files ${SORVAIN_PACKAGE}/*.py ${SORVAIN_PACKAGE}/*.pyi ${SORVAIN_PACKAGE}/*.so
     ${SORVAIN_PACKAGE}/py.typed)
file(INSTALL ${files} DESTINATION ${site}/sorvain)
