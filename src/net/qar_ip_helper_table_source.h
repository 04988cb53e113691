// The IPv4 tables read from IP Helper ("iphlpapi.dll").
#pragma once

#include "net/iqar_net_table_source.h"
#include "net/qar_dll_loader.h"
#include "platform/iphlpapi.h"

class QarIpHelperTableSource : public QarDllLoader, public IQarNetTableSource {
 public:
  // Null when memory runs out.
  static QarIpHelperTableSource* create();

  void destroy() override;
  const char* library_name() override;
  int bind() override;

  QarRouteTable* get_route_table(int* err) override;
  uint32_t get_interface_count(int* err) override;
  QarInterfaceTable* get_interface_table(int* err) override;
  QarAddressTable* get_address_table(int* err) override;

 private:
  QarIpHelperTableSource() = default;
  ~QarIpHelperTableSource() override = default;

  // IP Helper declares the functions only, so the pointer types come from its prototypes.
  decltype(&GetIpForwardTable) get_ip_forward_table_ = nullptr;
  decltype(&GetNumberOfInterfaces) get_number_of_interfaces_ = nullptr;
  decltype(&GetIfTable) get_if_table_ = nullptr;
  decltype(&GetIpAddrTable) get_ip_addr_table_ = nullptr;
};
