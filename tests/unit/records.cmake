orvell_test(tst_models SOURCES tst_models.cpp LIBS orvell_core)
orvell_test(tst_models_guild SOURCES tst_models_guild.cpp LIBS orvell_core)
