# The series view's page priority while a series loads: 512 pages of a
# 4 x 4 view raised on a queue of 10,000 reads; 4,096 frames arriving one by one.
qy_bench(series_view SOURCES ${CMAKE_CURRENT_LIST_DIR}/series_view_bench.cpp DEPS qyapp)
