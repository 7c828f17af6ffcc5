# The simulated instrument's chip trim: EEPROM images and raw pixels that the session's
# correction turns into wanted values. Included from src/sim and from tests/sim.
include_guard(GLOBAL)

add_library(sorvain_sim_trim STATIC ${CMAKE_CURRENT_LIST_DIR}/SimChipTrim.cpp)
sorvain_layer_headers(sorvain_sim_trim sim)
target_link_libraries(sorvain_sim_trim PUBLIC sorvain_calibration)
